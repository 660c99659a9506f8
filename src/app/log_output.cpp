#include "app/log_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumaret {

namespace {

// After poll has said there is room, a write of at most this much does not block on a pipe (one
// free page is room) or a terminal (room means more than this is free), even on a blocking
// descriptor.
constexpr std::size_t kChunk = 512;

}  // namespace

bool LogOutput::WaitForRoom(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watched{m_fd, POLLOUT, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready > 0) return true;  // room, or an error the write will name
    if (ready == 0 || errno != EINTR || left.count() <= 0) return false;
  }
}

bool LogOutput::Flush(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t done = 0;
  bool flowing = true;
  while (done < m_pending.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!WaitForRoom(std::max(left, std::chrono::milliseconds(0)))) {
      flowing = false;
      break;
    }
    const std::size_t size = std::min(kChunk, m_pending.size() - done);
    const ssize_t written = ::write(m_fd, m_pending.data() + done, size);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (left.count() <= 0) {
        flowing = false;
        break;
      }
    } else {
      m_error = written < 0 ? errno : ENOSPC;
      m_pending.clear();
      return false;
    }
  }
  m_pending.erase(0, done);
  return flowing;
}

Status LogOutput::Write(std::string_view text) {
  // While the output is stalled nothing is waited for: serving goes on at full speed.
  const std::chrono::milliseconds limit =
      m_dropped > 0 || !m_pending.empty() ? std::chrono::milliseconds(0) : kLogStallLimit;
  if (!m_pending.empty() && !Flush(limit)) {
    if (m_pending.empty()) return Error{SystemReason(m_error)};
    ++m_dropped;
    return Status::Ok();
  }
  m_pending.assign(text);
  if (Flush(limit)) return Status::Ok();
  if (m_pending.empty()) return Error{SystemReason(m_error)};
  // A line begun is finished before the next one; one that did not begin is dropped.
  if (m_pending.size() < text.size()) return Status::Ok();
  m_pending.clear();
  ++m_dropped;
  return Status::Ok();
}

bool LogOutput::TakeDropped(std::size_t& dropped) {
  if (m_dropped == 0 || !m_pending.empty() || !WaitForRoom(std::chrono::milliseconds(0)))
    return false;
  dropped = m_dropped;
  m_dropped = 0;
  return true;
}

}  // namespace lumaret
