// One proxy run for a fault case: the real lumaret binary on a pseudo-terminal (the e2e harness),
// the local HTTP server with a small page and a small picture, and fake programs written as shell
// scripts into the run's folder. The default downloader passes 127.0.0.1 URLs (on its command
// line or in its input file) to the real wget and fails everything else at once, so garbage
// requests never reach the network.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/proxy_harness.h"
#include "fetch/local_http_server.h"
#include "support/files.h"

namespace lumaret::faults {

using e2e::Frame;
using e2e::ProxyHarness;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The page every "served normally" check asks for, and a text its converted form holds.
inline constexpr char kPagePath[] = "/page.html";
inline constexpr char kPageText[] = "fault suite page";
// A 32 x 32 picture of two colours: P4, "32 32", 128 row bytes.
inline constexpr char kPicturePath[] = "/picture.png";
inline constexpr char kFailurePageText[] = "The page could not be served.";
// The URL path that the fault downloaders misbehave on; every other URL is fetched for real.
inline constexpr char kFaultPath[] = "/fault";

struct Limits {
  seconds downloader{20};
  seconds converter{20};
  seconds line{20};
};

class FaultRun {
 public:
  FaultRun();

  ProxyHarness& Proxy() { return m_proxy; }
  e2e::ProxyOptions& Options() { return m_proxy.Options(); }
  // The run's own folder (the harness's): scripts, records and the default work folder.
  std::string Folder() const { return m_proxy.Folder(); }
  std::string Url(const std::string& path) const { return m_server->Url(path); }
  // Writes a page the server serves at "/" + name; returns its URL.
  std::string AddPage(const std::string& name, std::string_view bytes);

  // Writes a "#!/bin/sh" script into Folder(), executable unless told otherwise; returns its path.
  std::string Script(const std::string& name, std::string_view body, bool executable = true);
  // The body of the default downloader with fault run first when the URL holds kFaultPath. In
  // fault, $out is the response file and $dir the run's folder.
  std::string DownloaderBody(std::string_view fault = "") const;
  // A converter that runs fault on its first call only and is the real ImageMagick after. In
  // fault, $out is the picture file and $dir the run's folder.
  std::string ConverterBody(std::string_view fault) const;

  void SetLimits(const Limits& limits);
  // Starts the proxy and waits for its banner.
  ::testing::AssertionResult Start();

  // Sends "GET URL " + url as a "1.9" block, reads the answer and waits until the proxy listens
  // again.
  ProxyHarness::Answer Serve(std::string_view url);
  ProxyHarness::Answer ServePath(const std::string& path) { return Serve(Url(path)); }
  // Writes bytes while reading the log: the proxy logs every abandoned line, and a full log pipe
  // would stop it reading the line.
  void Flood(std::string_view bytes);
  // Waits until the proxy sits in its event loop (blocked in poll): called after the end byte or
  // an abandonment was seen, this means the input was discarded and the notification is on.
  bool WaitUntilListening(milliseconds timeout = e2e::kEventTimeout);

  // The log lines of the current request: those after the last emptying of the log.
  std::vector<std::string> RequestLog();
  // Waits for a log line holding "ERROR: " and text.
  ::testing::AssertionResult LogHasError(std::string_view text);

  // The page is served: answer ended, the page's text delivered, no error logged.
  ::testing::AssertionResult ServesThePage();

 private:
  support::TempFolder m_pages;
  std::unique_ptr<testing::LocalHttpServer> m_server;
  ProxyHarness m_proxy;
};

// The resident memory high-water mark of a process in kB (VmHWM); 0 when unknown.
long PeakMemoryKb(pid_t pid);
// Processor time used so far by a process and the children it has reaped, in seconds.
double CpuSeconds(pid_t pid);

// The data frames' payloads, joined: the document as the handheld received it.
std::string DataOf(const ProxyHarness::Answer& answer);
// The answer ended with the end byte after status 0, and its document holds text.
::testing::AssertionResult AnsweredWith(const ProxyHarness::Answer& answer, std::string_view text);
// Reads a whole file; empty when it cannot.
std::string ReadFile(const std::string& path);

}  // namespace lumaret::faults
