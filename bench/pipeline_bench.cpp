// The proxy's own share of a request, in process: the line, the downloader and the operator log
// are fakes, so what is timed is the intake, resolution, the work files, the conversion and the
// framing, never the web or the wire.
//   BM_RequestToFetching   the request's last byte waiting -> status 3 written (target < 20 ms)
//   BM_FetchedToSending    the downloader returned -> status 5 written (target < 20 ms), split
//                          into response_ms (up to the content frame) and convert_ms
//   BM_DeliveryCpu         the processor time from status 5 to the end byte of a document of
//                          kMaxTextDocument characters with the real clock, so the real pauses
//                          (about 15 s); target < 0.2 s. Wall time is reported as manual time.
// The page is the corpus's big-1mb.html served as "text/html"; without the corpus, a page of the
// same size built of ordinary markup.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "convert/limits.h"
#include "link/fake_clock.h"
#include "link/fake_serial_line.h"
#include "link/frame.h"
#include "link/request_intake.h"
#include "pipeline/send_doc.h"
#include "support/fake_log.h"
#include "support/no_operator.h"
#include "support/fake_runner.h"

namespace lumaret {
namespace {

using support::FakeLog;
using support::FakeRunner;
using support::HttpResponse;

using WallTime = std::chrono::steady_clock;

constexpr std::string_view kRequest = "GET URL http://127.0.0.1/big-1mb.html\r\x04\r";
// Every iteration serves the whole request but reports only its segment, so the count is fixed:
// left to itself the library would repeat until the segments alone added up to its minimum time.
constexpr int kRequestsTimed = 20;

std::chrono::duration<double> ProcessCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// About 1 MB of paragraphs, links, tables, comments and scripts, every rule kind busy.
std::string BuiltPage() {
  constexpr std::string_view kPiece =
      "<div class=story><h2>Headline</h2><p>Some <STRONG>text</STRONG> with <a href=x.htm>a "
      "link</a> and &#269;, &scaron;, \xC5\xBE.</p><!-- note --><table><tr><td>1</td><td>2</td>"
      "</tr></table><script>var x = 1;</script><img src=a.gif alt=\"\"><br/></div>\r\n";
  std::string page = "<html><head><title>Built</title></head><body>\r\n";
  while (page.size() < (1u << 20)) page += kPiece;
  return page + "</body></html>\r\n";
}

const std::string& PageResponse() {
  static const std::string response = [] {
    std::string body;
    if (bench::HaveCorpus("pipeline_bench", "serving a built page of 1 MB instead")) {
      const std::filesystem::path page = bench::CorpusFolder() / "html" / "big-1mb.html";
      std::ifstream in(page, std::ios::binary);
      body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (body.empty()) {
        std::fprintf(stderr, "pipeline_bench: cannot read %s\n", page.c_str());
        std::exit(1);
      }
    } else {
      body = BuiltPage();
    }
    return HttpResponse("text/html", body);
  }();
  return response;
}

// Notes when status 3, the content frame and status 5 go out, and the end byte on both clocks.
class TimingLine : public FakeSerialLine {
 public:
  void Write(std::string_view bytes) override {
    const auto now = WallTime::now();
    if (IsStatusFrame(bytes, kStatusFetching)) fetchingAt = now;
    if (!contentAt && bytes.size() == kFrameHeaderSize &&
        bytes.substr(0, 2) == Framer::BigWord(kContentFrame)) {
      contentAt = now;
    }
    if (IsStatusFrame(bytes, kStatusSending)) {
      sendingAt = now;
      sendingCpu = ProcessCpuTime();
    }
    if (sendingAt && bytes == std::string_view(&kEndOfDocument, 1)) {
      endAt = now;
      endCpu = ProcessCpuTime();
    }
    FakeSerialLine::Write(bytes);
  }

  std::optional<WallTime::time_point> fetchingAt, contentAt, sendingAt, endAt;
  std::chrono::duration<double> sendingCpu{}, endCpu{};

 private:
  static bool IsStatusFrame(std::string_view bytes, std::int16_t code) {
    return bytes == Framer::BigWord(kStatusFrame) + Framer::BigWord(code) + std::string(4, '\0');
  }
};

// The scripted downloader, noting when it returns.
class TimingRunner : public ProcessRunner {
 public:
  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override {
    RunOutcome outcome = m_scripted.ShellAndWait(command, limit);
    if (command.program == FakeRunner::kDownloader) downloaderEndedAt = WallTime::now();
    return outcome;
  }
  void Serve(std::string response) { m_scripted.responses = {std::move(response)}; }

  std::optional<WallTime::time_point> downloaderEndedAt;

 private:
  FakeRunner m_scripted;
};

using lumaret::support::NoOperator;

// One proxy, wired as the program wires it, around the fakes; one request per instance.
struct Proxy {
  explicit Proxy(const std::string& work, Clock& clock)
      : framer(line, log, true), resolver(DefaultShortcutHosts(), prompt) {
    PipelineSettings settings;
    settings.fetch.DownloaderPath = FakeRunner::kDownloader;
    settings.fetch.WorkFolder = work;
    settings.picture.ConverterPath = FakeRunner::kConverter;
    settings.picture.WorkFolder = work;
    pipeline = std::make_unique<Pipeline>(framer, line, log, resolver, runner, clock, settings);
    intake = std::make_unique<RequestIntake>(line, framer, log, *pipeline, clock, IntakeSettings{});
    runner.Serve(PageResponse());
  }

  // The whole request arrived: the intake takes it and the pipeline serves it to the end byte.
  WallTime::time_point Serve() {
    line.Feed(kRequest);
    const auto lastByteAt = WallTime::now();
    if (intake->extComm_OnComm() != RequestIntake::Outcome::kServed || !line.endAt) {
      std::fprintf(stderr, "pipeline_bench: the request was not served to its end byte\n");
      std::exit(1);
    }
    return lastByteAt;
  }

  TimingLine line;
  FakeLog log;
  NoOperator prompt;
  TimingRunner runner;
  Framer framer;
  UrlResolver resolver;
  std::unique_ptr<Pipeline> pipeline;
  std::unique_ptr<RequestIntake> intake;
};

class WorkFolder {
 public:
  WorkFolder() : m_path(bench::TempFolder("lumaret-pipeline-bench")) {}
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

double Seconds(WallTime::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_RequestToFetching(benchmark::State& state) {
  WorkFolder work;
  for (auto _ : state) {
    FakeClock clock;
    Proxy proxy(work.path(), clock);
    const auto lastByteAt = proxy.Serve();
    state.SetIterationTime(Seconds(*proxy.line.fetchingAt - lastByteAt));
  }
}
BENCHMARK(BM_RequestToFetching)
    ->UseManualTime()
    ->Iterations(kRequestsTimed)
    ->Unit(benchmark::kMillisecond);

// The split: the response taken apart and the body file written (up to the content frame),
// then the conversion with its dump (up to status 5).
void BM_FetchedToSending(benchmark::State& state) {
  WorkFolder work;
  double fetching = 0;
  double converting = 0;
  for (auto _ : state) {
    FakeClock clock;
    Proxy proxy(work.path(), clock);
    proxy.Serve();
    const TimingLine& line = proxy.line;
    state.SetIterationTime(Seconds(*line.sendingAt - *proxy.runner.downloaderEndedAt));
    fetching += Seconds(*line.contentAt - *proxy.runner.downloaderEndedAt) * 1000;
    converting += Seconds(*line.sendingAt - *line.contentAt) * 1000;
  }
  state.counters["response_ms"] = benchmark::Counter(fetching, benchmark::Counter::kAvgIterations);
  state.counters["convert_ms"] = benchmark::Counter(converting, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(PageResponse().size()));
}
BENCHMARK(BM_FetchedToSending)
    ->UseManualTime()
    ->Iterations(kRequestsTimed)
    ->Unit(benchmark::kMillisecond);

void BM_DeliveryCpu(benchmark::State& state) {
  WorkFolder work;
  double cpu = 0;
  for (auto _ : state) {
    SteadyClock clock;
    Proxy proxy(work.path(), clock);
    proxy.Serve();
    const std::string sizeAfter = "SIZE AFTER: " + std::to_string(kMaxTextDocument) + " (";
    if (std::none_of(proxy.log.lines.begin(), proxy.log.lines.end(),
                     [&](const std::string& line) { return line.starts_with(sizeAfter); })) {
      state.SkipWithError("the page did not become a document of kMaxTextDocument characters");
      return;
    }
    state.SetIterationTime(Seconds(*proxy.line.endAt - *proxy.line.sendingAt));
    cpu += (proxy.line.endCpu - proxy.line.sendingCpu).count();
  }
  state.counters["delivery_cpu_s"] =
      benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DeliveryCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace lumaret

BENCHMARK_MAIN();
