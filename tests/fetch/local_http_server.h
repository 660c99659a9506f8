// Starts tests/support/http_server.py on a folder, reads the port it chose and kills it by its
// pid when done.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

namespace lumaret::testing {

// The constructor blocks until the port is known or the start has failed, so port() can be checked
// right after it. Url() is of use only when port() is not 0.
class LocalHttpServer {
 public:
  // A start that failed leaves port() at 0 and error() saying why.
  LocalHttpServer(const std::filesystem::path& folder, const std::filesystem::path& log,
                  std::string host = "127.0.0.1")
      : m_host(std::move(host)) {
    // The plain name is the fallback and is looked up through PATH.
    const QString python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    m_process.setProgram(python);
    m_process.setArguments({QString(LUMARET_SOURCE_DIR) + "/tests/support/http_server.py",
                            QString::fromStdString(folder.string()), "--log",
                            QString::fromStdString(log.string()), "--host",
                            QString::fromStdString(m_host)});
    // The server's error output goes to that of the test, which leaves standard output for the
    // port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(30000)) {
      m_error = "cannot start the server: " + m_process.errorString().toStdString();
      return;
    }
    // Waits for a whole line, since a port read in part would be a wrong number. The loop also
    // ends when the server exits or is silent for 60 s.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(60000)) {
    }
    // toInt gives 0 for text that is not a number, including an empty line.
    m_port = m_process.readLine().trimmed().toInt();
    if (m_port == 0) m_error = "the server printed no port";
  }
  ~LocalHttpServer() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      // Waits so that the process is gone before the destructor returns.
      m_process.waitForFinished(30000);
    }
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return m_port; }
  const std::string& error() const { return m_error; }
  // The path is appended as it stands: it must begin with "/", and nothing is escaped.
  std::string Url(const std::string& path) const {
    return "http://" + m_host + ":" + std::to_string(m_port) + path;
  }

 private:
  std::string m_host;
  QProcess m_process;
  int m_port = 0;
  std::string m_error;
};

}  // namespace lumaret::testing
