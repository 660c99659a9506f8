// PreprocessDoc over every page of the corpus (when it is there) three ways: in reading mode,
// the conversion lean and article modes start from; with lean mode; with article mode. Lean and
// article parse the page with the HTML5 parser in a bounded child, as the proxy does, rewrite it,
// then convert what they wrote in reading mode, so their figures hold against the first ones.
// Each timed conversion includes copying the page into the document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/child_runner.h"
#include "convert/rules/html.h"

namespace {

const std::string& WorkFolder() {
  static const std::string folder = [] {
    const std::filesystem::path shm = "/dev/shm";
    return lumaret::bench::TempFolder("lumaret-modes-bench",
                                      std::filesystem::is_directory(shm) ? shm : "");
  }();
  return folder;
}

std::string ReadPage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Register(const std::string& name, const std::filesystem::path& path,
              lumaret::PageModes modes) {
  benchmark::RegisterBenchmark(name.c_str(), [path, modes](benchmark::State& state) {
    const std::string page = ReadPage(path);
    lumaret::SilentAnnouncer announcer;
    lumaret::bench::ChildRunner runner;
    const lumaret::ReadingSettings reading{true, lumaret::HandheldCharset::kWindows1250};
    for (auto _ : state) {
      lumaret::Document doc(page);
      if (!lumaret::PreprocessDoc(doc, announcer, WorkFolder(), reading, {},
                                  lumaret::TextCut::kWhole, modes, &runner)
               .ok())
        std::abort();
      benchmark::DoNotOptimize(doc.Doc().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (!lumaret::bench::HaveCorpus("page_modes_bench", "nothing is measured")) return 0;
  std::vector<std::filesystem::path> pages;
  for (const auto& entry :
       std::filesystem::directory_iterator(lumaret::bench::CorpusFolder() / "html"))
    pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  const lumaret::PageModes reading;
  const lumaret::PageModes lean{true, false, lumaret::kDefaultArticleMax};
  const lumaret::PageModes article{false, true, lumaret::kDefaultArticleMax};
  for (const auto& path : pages) {
    const std::string page = path.filename().string();
    Register("Reading/" + page, path, reading);
    Register("Lean/" + page, path, lean);
    Register("Article/" + page, path, article);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
