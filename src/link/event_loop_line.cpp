#include "link/event_loop_line.h"

#include <QMetaObject>

namespace lumaret {

void EventLoopLine::Opened(std::string device) {
  m_device = std::move(device);
  m_failure.clear();
  m_peerLeft = false;
  m_notification = true;
  QueueDataCheck();
}

void EventLoopLine::SetNotification(bool on) {
  m_notification = on && IsOpen();
  // The request the old peer began is over: what is written now is for whoever is there.
  if (on) m_peerLeft = false;
  NotificationChanged(m_notification);
  // Bytes may have arrived while it was off; their report is gone, so look once more.
  if (m_notification) QueueDataCheck();
}

void EventLoopLine::QueueDataCheck() {
  if (m_checkQueued) return;
  m_checkQueued = true;
  QMetaObject::invokeMethod(this, &EventLoopLine::DataCheck, Qt::QueuedConnection);
}

void EventLoopLine::DataCheck() {
  m_checkQueued = false;
  if (!m_notification || m_inHandler || !m_onData || BytesWaiting() <= 0) return;
  m_inHandler = true;
  m_onData();
  m_inHandler = false;
}

void EventLoopLine::Fail(std::string reason) {
  if (!m_failure.empty()) return;
  m_failure = std::move(reason);
  Close();
  m_notification = false;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_onFailure) m_onFailure(m_failure);
      },
      Qt::QueuedConnection);
}

void EventLoopLine::Lose(std::string reason) {
  if (!m_failure.empty()) return;
  m_failure = std::move(reason);
  Close();
  m_notification = false;
}

void EventLoopLine::Back() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_onBack) m_onBack();
      },
      Qt::QueuedConnection);
}

void EventLoopLine::Report(std::string line) {
  QMetaObject::invokeMethod(
      this,
      [this, line = std::move(line)] {
        if (m_onReport) m_onReport(line);
      },
      Qt::QueuedConnection);
}

void EventLoopLine::PeerGone() {
  // While listening nothing was begun; a request taken or being served is the old peer's.
  if (!m_notification) m_peerLeft = true;
}

}  // namespace lumaret
