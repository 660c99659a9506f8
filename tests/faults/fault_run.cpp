#include "faults/fault_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "link/frame.h"
#include "support/data.h"
#include "support/files.h"

namespace lumaret::faults {
namespace {

using Clock = std::chrono::steady_clock;

// ServesThePage looks for kPageText in this page. The search is case-sensitive, so the title does
// not match and only the paragraph can.
constexpr char kPage[] =
    "<html><head><title>Fault suite</title></head><body><p>fault suite page</p></body></html>\n";
// Truncating lets a test write a script again under the same name. The stream closes on return, so
// the file is complete before it is run.
void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::string ReadFile(const std::string& path) {
  // Reading up to the end of the stream suits /proc files, whose reported size is 0.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long PeakMemoryKb(pid_t pid) {
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  // atol skips the blanks after the 6 characters of "VmHWM:" and stops at the unit: "VmHWM:   5120
  // kB" gives 5120.
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

double CpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The process name stands in parentheses and may itself hold spaces or ")", so fields are
  // counted from the last ")". Adding 2 steps over it and the space, which leaves the state as the
  // first field.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  // After the name: state, then fields 4 to 13, then utime, stime, cutime, cstime.
  for (int i = 3; i < 14; ++i) fields >> field;
  long ticks = 0;
  for (int i = 0; i < 4; ++i) {
    long value = 0;
    fields >> value;
    ticks += value;
  }
  // The counts are in clock ticks: 150 + 30 + 15 + 5 = 200 ticks at 100 per second give 2.0 s.
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string DataOf(const ProxyHarness::Answer& answer) { return support::DataOf(answer.frames); }

::testing::AssertionResult AnsweredWith(const ProxyHarness::Answer& answer, std::string_view text) {
  if (!answer.ended) return ::testing::AssertionFailure() << "the answer has no end byte";
  if (answer.frames.empty() || answer.frames[0].type != 0 || answer.frames[0].addInfo != 0)
    return ::testing::AssertionFailure() << "the answer does not begin with status 0";
  // The payloads are joined before the search, so a text split between two frames is still found.
  const std::string data = DataOf(answer);
  if (data.find(text) == std::string::npos)
    return ::testing::AssertionFailure() << "the document lacks \"" << text << "\": " << data;
  return ::testing::AssertionSuccess();
}

// The members are destroyed in reverse order: the proxy goes first, then the server it fetches
// from, then the pages folder.
FaultRun::FaultRun() {
  const std::string pages = m_pages.Path().string();
  WriteFile(pages + kPagePath, kPage);
  std::filesystem::copy_file(support::DataPath("pictures/two-colour-32x32.png"),
                             pages + kPicturePath);
  m_server = std::make_unique<testing::LocalHttpServer>(pages, Folder() + "/server.log");
  Options().downloader = Script("downloader", DownloaderBody());
  SetLimits(Limits{});
}

std::string FaultRun::AddPage(const std::string& name, std::string_view bytes) {
  WriteFile(m_pages.Path().string() + "/" + name, bytes);
  return Url("/" + name);
}

std::string FaultRun::Script(const std::string& name, std::string_view body, bool executable) {
  const std::string path = Folder() + "/" + name;
  WriteFile(path, "#!/bin/sh\n" + std::string(body));
  ::chmod(path.c_str(), executable ? 0755 : 0644);
  return path;
}

// The script takes the last argument as the URL, or reads the URL from the file that argument
// names. A fault that does not exit falls through to the real wget.
std::string FaultRun::DownloaderBody(std::string_view fault) const {
  std::string body = "dir='" + Folder() + "'\n";
  body +=
      "out=\nfor a; do case \"$a\" in --output-document=*) out=${a#--output-document=};; esac;"
      " url=$a; done\n"
      "case \"$url\" in --input-file=*) url=$(cat \"${url#--input-file=}\");; esac\n";
  if (!fault.empty()) {
    body += "case \"$url\" in *" + std::string(kFaultPath) + "*)\n" + std::string(fault) +
            "\n;; esac\n";
  }
  // exec keeps the process id, so the proxy's signals and wget's exit code pass directly between
  // the two. Exit code 4 is wget's own for a network failure.
  body +=
      "case \"$url\" in http://127.0.0.1:*|http://*@127.0.0.1:*) exec /usr/bin/wget \"$@\";; esac\n"
      "exit 4\n";
  return body;
}

std::string FaultRun::ConverterBody(std::string_view fault) const {
  std::string body = "dir='" + Folder() + "'\n";
  body += "for a; do out=$a; done\n";
  // The marker is created before the fault runs, so a fault that hangs or is killed still counts
  // as the first call.
  body += "if [ ! -e \"$dir/converter.faulted\" ]; then\n: > \"$dir/converter.faulted\"\n" +
          std::string(fault) + "\nfi\nexec /usr/bin/convert \"$@\"\n";
  return body;
}

void FaultRun::SetLimits(const Limits& limits) {
  // This replaces the whole text, so additions must come after it. The text ends inside [limits]:
  // a bare key appended later belongs to that section, and other keys need their own header.
  Options().settingsText =
      "[limits]\ndownloader_timeout=" + std::to_string(limits.downloader.count()) +
      "\nconverter_timeout=" + std::to_string(limits.converter.count()) +
      "\nline_timeout=" + std::to_string(limits.line.count()) + "\n";
}

::testing::AssertionResult FaultRun::Start() {
  // Port 0 means the server did not start. It is checked first, as every later fetch depends on
  // it.
  if (m_server->port() == 0)
    return ::testing::AssertionFailure() << "HTTP server: " << m_server->error();
  if (!m_proxy.Start()) return ::testing::AssertionFailure() << m_proxy.StartError();
  if (!m_proxy.WaitForLogText("lumaret.invalid"))
    return ::testing::AssertionFailure() << "no banner: " << m_proxy.Stderr();
  return ::testing::AssertionSuccess();
}

ProxyHarness::Answer FaultRun::Serve(std::string_view url) {
  // The block is two lines ended by CR: the GET line and one holding only the EOT byte.
  m_proxy.WriteToProxy("GET URL " + std::string(url) + "\r\x04\r");
  ProxyHarness::Answer answer = m_proxy.ReadAnswer();
  return answer;
}

bool FaultRun::WaitUntilListening(milliseconds timeout) {
  return m_proxy.WaitUntilListening(timeout);
}

void FaultRun::Flood(std::string_view bytes) {
  // The writer may block on a full line while the proxy waits for its log to be read: the log is
  // read meanwhile on this thread (the two touch different descriptors of the harness).
  std::atomic<bool> written = false;
  std::thread writer([&] {
    m_proxy.WriteToProxy(bytes);
    written = true;
  });
  while (!written) {
    m_proxy.LogLines();
    std::this_thread::sleep_for(milliseconds(5));
  }
  // The thread uses bytes and written by reference, so it must end before this function returns.
  writer.join();
}

std::vector<std::string> FaultRun::RequestLog() {
  std::vector<std::string> lines = m_proxy.LogLines();
  // An emptied log shows as an empty line. The search runs backwards, and base() points just after
  // the match: "a", "", "b", "c" gives "b", "c". Without such a line the whole log is returned.
  const auto cleared = std::find(lines.rbegin(), lines.rend(), std::string());
  if (cleared == lines.rend()) return lines;
  return {cleared.base(), lines.end()};
}

::testing::AssertionResult FaultRun::LogHasError(std::string_view text) {
  if (m_proxy.WaitForLogLine([&](const std::string& line) {
        return line.starts_with("ERROR: ") && line.find(text) != std::string::npos;
      }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no \"ERROR: \" line with \"" << text << "\" in the log:\n"
         << m_proxy.Stdout();
}

::testing::AssertionResult FaultRun::ServesThePage() {
  const ProxyHarness::Answer answer = ServePath(kPagePath);
  if (::testing::AssertionResult served = AnsweredWith(answer, kPageText); !served)
    return served << "\nlog:\n" << m_proxy.Stdout();
  // Only the current request's lines count, so errors that an earlier fault logged in the same run
  // do not fail this check.
  for (const std::string& line : RequestLog())
    if (line.starts_with("ERROR: "))
      return ::testing::AssertionFailure() << "the page was served with " << line;
  return ::testing::AssertionSuccess();
}

}  // namespace lumaret::faults
