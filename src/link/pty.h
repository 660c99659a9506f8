// A pseudo-terminal pair whose master this process keeps: the other side has a path
// (/dev/pts/N) that an emulator, the probe or the proxy can open as if it were a serial port.
// Both sides are in raw mode from the start, so no byte is ever translated, added or echoed,
// even before the far side has set its own line settings.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace lumaret {

class PseudoTerminal {
 public:
  enum class FarSide {
    // We keep a descriptor of the other side open too, so the pair never hangs up: whoever opens
    // the path may close it and come back, and the master never sees an end.
    kHeldOpen,
    // The other side is closed until someone opens the path; FarSideAttached tells when.
    kLeftToOthers,
  };

  static Result<std::unique_ptr<PseudoTerminal>> Open(FarSide farSide);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The master's descriptor, non-blocking.
  int MasterFd() const { return m_master; }
  // The path to give the other party.
  const std::string& FarSidePath() const { return m_farSidePath; }

  // False while nobody has the other side open (only meaningful with kLeftToOthers).
  bool FarSideAttached() const;
  // Appends every byte waiting on the master to `into`; never blocks.
  Status ReadAvailable(std::string& into);
  // Writes what the pair accepts now, without blocking; the number of bytes written.
  Result<std::size_t> WriteSome(std::string_view bytes);
  // Blocks until the master is readable (or writable) or the limit has passed.
  bool WaitReadable(std::chrono::milliseconds limit) const;
  bool WaitWritable(std::chrono::milliseconds limit) const;
  // Throws away what the other side sent and we have not read.
  void DiscardInput();

 private:
  PseudoTerminal(int master, int heldFarSide, std::string farSidePath);
  int m_master;
  int m_heldFarSide;
  std::string m_farSidePath;
};

}  // namespace lumaret
