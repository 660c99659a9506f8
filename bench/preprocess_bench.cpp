// PreprocessDoc over every page of the corpus (when it is there) and over 50 MB pages built to be
// hard, in bytes per second, with the peak memory of one conversion as a multiple of the page's
// size ("peak_x", counted by the allocator below; the page itself counts as 1); then the rewriting
// alone (SimplifyHtml) over the corpus; then, over the corpus's big-* pages, PreprocessDoc in
// reading mode (both charsets) and the reading step alone (MakeReadable), to hold against the
// plain figures of the same pages. Each timed conversion includes copying the page into the
// document.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "convert/rules/html.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void Count(void* p) {
  const std::size_t now = g_live += malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Count(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

class SilentAnnouncer final : public lumaret::ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
};

const std::string& WorkFolder() {
  static const std::string folder = [] {
    // In memory when the system has such a folder: the figures are the converter's, not the disk's.
    const std::filesystem::path shm = "/dev/shm";
    return lumaret::bench::TempFolder("lumaret-bench",
                                      std::filesystem::is_directory(shm) ? shm : "");
  }();
  return folder;
}

void Convert(std::string page, const lumaret::ReadingSettings& reading = {}) {
  SilentAnnouncer announcer;
  lumaret::Document doc(std::move(page));
  const lumaret::Status status = lumaret::PreprocessDoc(doc, announcer, WorkFolder(), reading);
  if (!status.ok()) std::abort();
  benchmark::DoNotOptimize(doc.Doc().data());
}

double PeakMultiple(const std::string& page, const lumaret::ReadingSettings& reading) {
  std::string copy = page;
  const std::size_t before = g_live.load() - malloc_usable_size(copy.data());
  g_peak = g_live.load();
  Convert(std::move(copy), reading);
  return static_cast<double>(g_peak.load() - before) / static_cast<double>(page.size());
}

// The page is made when its benchmark runs, so that the 50 MB pages are not all held at once.
void Register(const std::string& name, std::function<std::string()> make, int iterations = 0,
              lumaret::ReadingSettings reading = {}) {
  // The benchmark's function runs several times; the first conversion of its first run is kept.
  auto firstTime = std::make_shared<double>(-1);
  auto* bench = benchmark::RegisterBenchmark(name.c_str(), [make, reading, firstTime](
                                                               benchmark::State& state) {
    const std::string page = make();
    const auto start = std::chrono::steady_clock::now();
    const double peak = PeakMultiple(page, reading);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (*firstTime < 0) *firstTime = took.count();
    for (auto _ : state) Convert(page, reading);
    // In reading mode the first conversion also makes the transliterators (when no benchmark
    // before did) and finds every spelling the page needs, which later conversions reuse.
    if (reading.on) state.counters["first_ms"] = *firstTime;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["peak_x"] = peak;
    state.counters["page_bytes"] = static_cast<double>(page.size());
  });
  bench->Unit(benchmark::kMillisecond);
  if (iterations > 0) bench->Iterations(iterations);
}

std::string ReadPage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Repeated(std::string_view piece, std::size_t size) {
  std::string page;
  page.reserve(size);
  while (page.size() < size) page.append(piece.substr(0, size - page.size()));
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> pages;
  if (lumaret::bench::HaveCorpus("preprocess_bench", "only the built pages are measured")) {
    for (const auto& entry :
         std::filesystem::directory_iterator(lumaret::bench::CorpusFolder() / "html"))
      pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  for (const auto& path : pages) {
    Register("PreprocessDoc/" + path.filename().string(), [path] { return ReadPage(path); });
  }
  // The rewriting alone, without status, dump and cut: on the smallest pages the dump's file
  // system calls cost more than the rules.
  for (const auto& path : pages) {
    auto* bench = benchmark::RegisterBenchmark(
        ("SimplifyHtml/" + path.filename().string()).c_str(), [path](benchmark::State& state) {
          const std::string page = ReadPage(path);
          for (auto _ : state) {
            lumaret::Document doc(page);
            lumaret::SimplifyHtml(doc);
            benchmark::DoNotOptimize(doc.Doc().data());
          }
          state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
        });
    bench->Unit(benchmark::kMillisecond);
  }
  // Reading mode over the big pages.
  const std::pair<const char*, lumaret::HandheldCharset> charsets[] = {
      {"windows-1250", lumaret::HandheldCharset::kWindows1250},
      {"ascii", lumaret::HandheldCharset::kAscii},
  };
  std::vector<std::filesystem::path> bigPages;
  std::copy_if(pages.begin(), pages.end(), std::back_inserter(bigPages),
               [](const std::filesystem::path& path) {
                 return path.filename().string().starts_with("big-");
               });
  for (const auto& path : bigPages) {
    for (const auto& [label, charset] : charsets) {
      Register(std::string("PreprocessDoc-reading-") + label + "/" + path.filename().string(),
               [path] { return ReadPage(path); }, 0, {true, charset});
    }
  }
  // The reading step alone, on a fresh document each time.
  for (const auto& path : bigPages) {
    auto* bench = benchmark::RegisterBenchmark(
        ("MakeReadable/" + path.filename().string()).c_str(), [path](benchmark::State& state) {
          const std::string page = ReadPage(path);
          for (auto _ : state) {
            lumaret::Document doc(page);
            (void)lumaret::MakeReadable(doc, {}, lumaret::HandheldCharset::kWindows1250);
            benchmark::DoNotOptimize(doc.Doc().data());
          }
          state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
        });
    bench->Unit(benchmark::kMillisecond);
  }
  // Pages made to be hard: every byte a candidate, an unterminated comment, a prefix rule on
  // every tag, a growing replacement, a splice at every tag.
  constexpr std::size_t k50MB = 50u << 20;
  const std::pair<const char*, const char*> hard[] = {
      {"lt", "<"},
      {"a", "a"},
      {"comment-openings", "<!--"},
      {"s-tags", "<s"},
      {"table-openings", "<table"},
      {"spaced-tags", "<b> <i> "},
  };
  for (const auto& [label, piece] : hard) {
    std::string_view text = piece;
    Register(
        std::string("PreprocessDoc/50MB-of-") + label, [text] { return Repeated(text, k50MB); }, 2);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
