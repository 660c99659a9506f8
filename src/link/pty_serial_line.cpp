#include "link/pty_serial_line.h"

#include <algorithm>
#include <chrono>

namespace lumaret {

PtySerialLine::PtySerialLine(QObject* parent) : EventLoopLine(parent) {}

PtySerialLine::~PtySerialLine() { Close(); }

Status PtySerialLine::Open(const std::string& lockFolder, const std::string& linkPath) {
  Close();
  auto pty = PseudoTerminal::Open(PseudoTerminal::FarSide::kHeldOpen);
  if (!pty) return Error{pty.error()};
  if (Status locked = (*pty)->LockLine(lockFolder, linkPath); !locked) return locked;
  if (Status watched = (*pty)->WatchFarSide(); !watched) return watched;
  const std::string farSide = (*pty)->FarSidePath();
  if (!linkPath.empty()) {
    if (Status linked = MakeDeviceLink(linkPath, farSide, lockFolder); !linked)
      return Error{"cannot keep the link to the pseudo-terminal: " + linked.error()};
  }
  m_pty = std::move(*pty);
  m_farSide = farSide;
  m_link = linkPath;
  m_openers = 0;

  m_readable = new QSocketNotifier(m_pty->MasterFd(), QSocketNotifier::Read, this);
  m_writable = new QSocketNotifier(m_pty->MasterFd(), QSocketNotifier::Write, this);
  m_watch = new QSocketNotifier(m_pty->WatchFd(), QSocketNotifier::Read, this);
  m_writable->setEnabled(false);
  connect(m_readable, &QSocketNotifier::activated, this, [this] {
    Pull();
    QueueDataCheck();
  });
  connect(m_writable, &QSocketNotifier::activated, this, [this] { Push(); });
  connect(m_watch, &QSocketNotifier::activated, this, [this] { FollowFarSide(); });
  Opened(AttachPath());
  return Status::Ok();
}

void PtySerialLine::Close() {
  Closed();
  for (QSocketNotifier** notifier : {&m_readable, &m_writable, &m_watch}) {
    if (!*notifier) continue;
    (*notifier)->setEnabled(false);
    (*notifier)->disconnect(this);
    (*notifier)->deleteLater();
    *notifier = nullptr;
  }
  // The link goes before the reset below gives up the line lock, and the notifiers before it
  // closes the descriptors they watch.
  if (!m_link.empty()) RemoveDeviceLink(m_link, m_farSide);
  m_link.clear();
  m_pty.reset();
  m_in.clear();
  m_out.clear();
}

std::string PtySerialLine::AttachHint() const {
  if (m_link.empty()) return "LINE: attach the handheld to " + m_farSide;
  return "LINE: attach the handheld to " + m_link + " (a link to " + m_farSide + ")";
}

void PtySerialLine::FollowFarSide() {
  if (!m_pty) return;
  const std::vector<int> news = m_pty->FarSideNews();
  bool left = false;
  for (const int change : news) {
    const int before = m_openers;
    // Each change is applied in order, since the sum would hide a handover: from 1, the news -1,
    // +1 passes through 0 and sets left, yet ends at 1. From 1, +1, -1 never reaches 0. The floor
    // keeps a close with no counted open from going negative.
    m_openers = std::max(0, m_openers + change);
    left = left || (before > 0 && m_openers == 0);
  }
  if (!left) return;
  // Nothing written for the old handheld reaches the next one. Its unread input goes too, unless
  // the next one is there already: then what waits may be the newcomer's request.
  m_out.clear();
  if (m_writable) m_writable->setEnabled(false);
  m_pty->DiscardUnreadOutput();
  if (m_openers == 0) {
    m_pty->DiscardInput();
    m_in.clear();
  }
  PeerGone();
  Report("LINE: the handheld closed " + AttachPath());
}

std::int64_t PtySerialLine::BytesWaiting() {
  Pull();
  // Once the handheld has left, what comes is the next one's, for the next request.
  return PeerLeft() ? 0 : static_cast<std::int64_t>(m_in.size());
}

std::optional<char> PtySerialLine::ReadByte() {
  if (m_in.empty()) Pull();
  // Bytes that arrived after the handheld left stay in m_in for the next one.
  if (m_in.empty() || PeerLeft()) return std::nullopt;
  const char c = m_in.front();
  m_in.pop_front();
  return c;
}

bool PtySerialLine::WaitForBytes(std::chrono::milliseconds slice) {
  if (!Failure().empty() || !m_pty) return false;
  if (BytesWaiting() > 0) return true;
  if (PeerLeft()) return false;
  // The result is not needed: BytesWaiting reads what came and also notices a departure that ended
  // the wait.
  m_pty->WaitReadable(slice);
  return BytesWaiting() > 0;
}

void PtySerialLine::Write(std::string_view bytes) {
  if (bytes.empty() || !m_pty) return;
  FollowFarSide();
  if (PeerLeft() || m_openers == 0) return;  // nobody to read it: see the header
  m_out.append(bytes);
  Push();
}

bool PtySerialLine::WaitUntilSent(std::chrono::milliseconds limit) {
  const WaitBudget budget(limit);
  Push();
  while (!m_out.empty() && m_pty) {
    if (budget.Spent()) return false;
    if (m_pty->WaitWritable(budget.NextSlice())) Push();
    FollowFarSide();
  }
  // m_out is also emptied when the handheld leaves, so an empty buffer alone does not mean the
  // bytes were sent.
  return m_pty && Failure().empty() && !PeerLeft();
}

void PtySerialLine::NotificationChanged(bool on) {
  // While it is off, what the far side sends waits in the kernel, which bounds it; the intake
  // still reads it directly.
  if (m_readable) m_readable->setEnabled(on);
}

void PtySerialLine::DiscardInput() {
  if (!m_pty) return;
  m_pty->DiscardInput();
  // Input waits in two places, the kernel and m_in, and both must be emptied.
  m_in.clear();
}

void PtySerialLine::Pull() {
  if (!m_pty) return;
  // Comes before the read, so a departed handheld's leftovers are discarded before newer bytes
  // join m_in.
  FollowFarSide();
  std::string got;
  if (const Status read = m_pty->ReadAvailable(got); !read) {
    Fail("pseudo-terminal " + Device() + " failed: " + read.error());
    return;
  }
  m_in.insert(m_in.end(), got.begin(), got.end());
}

void PtySerialLine::Push() {
  if (!m_pty || m_out.empty()) {
    if (m_writable) m_writable->setEnabled(false);
    return;
  }
  const Result<std::size_t> written = m_pty->WriteSome(m_out);
  if (!written) {
    Fail("pseudo-terminal " + Device() + " failed: " + written.error());
    return;
  }
  // Only what the kernel took is removed: after 6 of 10 bytes, 4 stay and the notifier calls Push
  // again when there is room.
  m_out.erase(0, *written);
  m_writable->setEnabled(!m_out.empty());
}

}  // namespace lumaret
