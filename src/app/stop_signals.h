// SIGINT, SIGTERM, SIGHUP and SIGQUIT as an event of the event loop: the handler only sets the
// stop token (so that a downloader or converter being waited for is ended now) and writes a byte
// to a pipe; the loop reads it and emits stopRequested, so stopping runs on the one thread like
// everything else. SIGPIPE and SIGXFSZ are ignored: a closed log or line, and a write that meets
// the file size limit (EFBIG, as a full disk), are error values, not the end.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <string>

#include "common/result.h"
#include "process/stop_token.h"

namespace lumaret {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  explicit StopSignals(StopToken& stop);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Installs the handlers; fails with the system's reason when the pipe or a handler cannot be
  // set up. One StopSignals at a time.
  Status Install();
  // The last stop signal received, as "SIGINT"; empty before any.
  static std::string Received();

 signals:
  void stopRequested();

 private:
  void Drain();

  StopToken& m_stop;
  int m_readEnd = -1;
  bool m_installed = false;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace lumaret
