/*
 * Carries stop signals from a signal handler into the event loop through a non-blocking pipe. The
 * handler can run between any two instructions, so it works only through the atomics below.
 * Install fills them before it sets the handlers, and the destructor restores the default actions
 * before it clears them.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/stop_signals.h"

namespace lumaret {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// A signal handler receives no object, so its state is global; -1 and nullptr mean there is
// nothing to notify.
std::atomic<int> g_writeEnd{-1};
std::atomic<StopToken*> g_stop{nullptr};
std::atomic<int> g_received{0};

void OnStopSignal(int signo) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  g_received.store(signo);
  // The event loop sees the pipe only after the request; a downloader or converter being waited
  // for is ended now, or the stop would wait out its time limit.
  if (StopToken* stop = g_stop.load()) stop->RequestStop();
  const char byte = 1;
  const int fd = g_writeEnd.load();
  if (fd >= 0) {
    // A failed write to a full pipe loses nothing: the bytes already there wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

bool SetAction(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(signo, &action, nullptr) == 0;
}

}  // namespace

StopSignals::StopSignals(StopToken& stop) : m_stop(stop) {}

Status StopSignals::Install() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return Error{SystemReason("cannot make the pipe for stop signals", errno)};
  m_readEnd = ends[0];
  g_writeEnd.store(ends[1]);
  g_stop.store(&m_stop);
  // Set before the first handler, so the destructor also undoes an Install that failed halfway.
  m_installed = true;
  g_received.store(0);
  for (int signo : kStopSignals) {
    if (!SetAction(signo, OnStopSignal))
      return Error{SystemReason("cannot handle signal " + std::string(::strsignal(signo)), errno)};
  }
  for (int signo : kIgnoredSignals) {
    if (!SetAction(signo, SIG_IGN))
      return Error{SystemReason("cannot ignore signal " + std::string(::strsignal(signo)), errno)};
  }
  m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
    // Unread bytes would activate the notifier again. Signals that arrive before this read share
    // one stopRequested.
    Drain();
    emit stopRequested();
  });
  return Status::Ok();
}

StopSignals::~StopSignals() {
  if (m_installed) {
    // The ignored ones stay ignored: the last log lines may still meet a closed pipe.
    for (int signo : kStopSignals) SetAction(signo, SIG_DFL);
  }
  // The notifier must go before the descriptor it watches is closed.
  m_notifier.reset();
  g_stop.store(nullptr);
  const int writeEnd = g_writeEnd.exchange(-1);
  if (writeEnd >= 0) ::close(writeEnd);
  if (m_readEnd >= 0) ::close(m_readEnd);
}

std::string StopSignals::Received() {
  const int signo = g_received.load();
  if (signo == 0) return {};
  // Gives the name without its prefix, such as "INT", or null for an unknown number.
  const char* name = ::sigabbrev_np(signo);
  return name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(signo);
}

void StopSignals::Drain() {
  char bytes[64];
  // Ends when the empty pipe makes read return -1 instead of blocking.
  while (::read(m_readEnd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace lumaret
