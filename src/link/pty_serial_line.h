// `--device pty[:PATH]`: a pseudo-terminal whose master the proxy serves itself, so that an
// emulator may close its side and come back without the line failing. Optionally a symbolic
// link at PATH points to the far side, so the emulator is set up once (a stale link is
// replaced; the link goes when the line closes). A line lock of its own keeps a second proxy
// off it; the far side itself stays free for a terminal program to lock.
// When the last opener of the far side closes it, whatever the proxy still had for it (unsent
// output, the request it began) is thrown away, and so is its unread input unless the next
// opener is there already, whose request it may be; so the next handheld starts clean.
#pragma once

#include <QSocketNotifier>

#include <deque>
#include <memory>
#include <string>

#include "common/result.h"
#include "link/event_loop_line.h"
#include "link/pty.h"

namespace lumaret {

class PtySerialLine : public EventLoopLine {
  Q_OBJECT

 public:
  explicit PtySerialLine(QObject* parent = nullptr);
  ~PtySerialLine() override;

  // Makes the pair, its line lock in lockFolder; linkPath, if not empty, becomes a link to the
  // far side.
  Status Open(const std::string& lockFolder, const std::string& linkPath = {});
  void Close() override;
  bool IsOpen() const override { return m_pty != nullptr; }
  // The path to attach to: the link, or the far side itself.
  const std::string& AttachPath() const { return m_link.empty() ? m_farSide : m_link; }
  const std::string& FarSidePath() const { return m_farSide; }
  std::string AttachHint() const override;

  std::int64_t BytesWaiting() override;
  std::optional<char> ReadByte() override;
  bool WaitForBytes(std::chrono::milliseconds slice) override;
  void Write(std::string_view bytes) override;
  bool WaitUntilSent(std::chrono::milliseconds limit) override;
  void DiscardInput() override;

 private:
  void NotificationChanged(bool on) override;
  void Pull();
  void Push();
  // Takes the far side's opens and closes into account.
  void FollowFarSide();

  // Children of this object, let go with deleteLater: the line may close inside their signals.
  QSocketNotifier* m_readable = nullptr;
  QSocketNotifier* m_writable = nullptr;
  QSocketNotifier* m_watch = nullptr;
  std::unique_ptr<PseudoTerminal> m_pty;
  std::deque<char> m_in;
  std::string m_out;
  std::string m_farSide;
  std::string m_link;
  int m_openers = 0;
};

}  // namespace lumaret
