// SIGINT and SIGTERM as an event of the event loop: the handler only writes a byte to a pipe,
// and the loop reads it and emits stopRequested, so stopping runs on the one thread like
// everything else.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace lumaret {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  StopSignals();
  ~StopSignals() override;

 signals:
  void stopRequested();

 private:
  void Drain();

  int m_readEnd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace lumaret
