#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/stop_signals.h"
#include "fetch/shell_and_wait.h"

namespace lumaret {
namespace {

std::atomic<int> g_writeEnd{-1};

void OnStopSignal(int /*signo*/) {
  const int saved = errno;
  // The event loop sees the pipe only after the request; a downloader or converter being waited
  // for is ended now, or the stop would wait out its time limit.
  modShellAndWait::RequestStop();
  const char byte = 1;
  const int fd = g_writeEnd.load();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_readEnd = ends[0];
  g_writeEnd.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
    Drain();
    emit stopRequested();
  });
}

StopSignals::~StopSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  m_notifier.reset();
  const int writeEnd = g_writeEnd.exchange(-1);
  if (writeEnd >= 0) ::close(writeEnd);
  if (m_readEnd >= 0) ::close(m_readEnd);
}

void StopSignals::Drain() {
  char bytes[64];
  while (::read(m_readEnd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace lumaret
