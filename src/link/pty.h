// A pseudo-terminal pair whose master this process keeps: the other side has a path
// (/dev/pts/N) that an emulator, the probe or the proxy can open as if it were a serial port.
// Both sides are in raw mode from the start, so no byte is ever translated, added or echoed,
// even before the far side has set its own line settings.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // Blocks until the master is readable (or writable) or the limit has passed. With a watch on
  // the far side, its news end the wait for reading too.
  bool WaitReadable(std::chrono::milliseconds limit) const;
  bool WaitWritable(std::chrono::milliseconds limit) const;
  // Throws away what the other side sent and we have not read.
  void DiscardInput();

  // Takes the line lock of the far side in lockFolder (see TakeLineLock), held until the pair
  // closes, so that no second proxy opens it as its serial port or links to it; the far side
  // itself is left unlocked for the terminal program that plays the handheld.
  Status LockLine(const std::string& lockFolder, const std::string& link = {});
  // Throws away what we wrote and the other side has not read.
  void DiscardUnreadOutput();
  // Watches the far side's path for opens and closes by anyone (our own held descriptor was
  // opened before and is not counted). WatchFd() is readable when news wait.
  Status WatchFarSide();
  int WatchFd() const { return m_watch; }
  // The news since the last call, in order: +1 for an open, -1 for a close. Never blocks.
  std::vector<int> FarSideNews();

 private:
  PseudoTerminal(int master, int heldFarSide, std::string farSidePath);
  int m_master;
  int m_heldFarSide;
  int m_watch = -1;
  int m_lineLock = -1;
  std::string m_lockFolder;
  std::string m_farSidePath;
};

// Makes link a symbolic link to target, replacing a stale link: one whose target is gone, has no
// line lock in lockFolder held by a live process that keeps this link (see LinkHolder), or is
// target itself (a proxy that was killed left it, and its pseudo-terminal is ours now). A link in
// use, or a path that is no link, is refused and left.
Status MakeDeviceLink(const std::string& link, const std::string& target,
                      const std::string& lockFolder);
// Removes link if it still points to target.
void RemoveDeviceLink(const std::string& link, const std::string& target);

}  // namespace lumaret
