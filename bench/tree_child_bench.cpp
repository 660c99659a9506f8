// What the bounded child costs per page: lean mode over every page of the corpus (when it is
// there), in a child as the proxy runs it and in this process, the median of several runs each;
// the difference is the cost of the child (the fork, the pages the child touches anew, the
// result sent back). Prints it per page, then its median and 90th percentile over the pages,
// which must stay under kMostCost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/child_runner.h"
#include "convert/tree/page_modes.h"

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 9;
constexpr Milliseconds kMostCost{5.0};

std::string ReadPage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median time of lean mode over page, with runner (none: in this process).
double MedianMs(const std::string& page, lumaret::ProcessRunner* runner) {
  const lumaret::PageModes lean{true, false, lumaret::kDefaultArticleMax};
  const lumaret::DecodedPage decoded = lumaret::DecodePage(std::string(page), "").value();
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const lumaret::PageModesResult result = lumaret::ApplyPageModes(decoded, lean, runner);
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
    if (!result.rewritten && result.logLine.find("too costly") != std::string::npos) {
      std::fprintf(stderr, "tree_child_bench: %s\n", result.logLine.c_str());
      std::exit(1);
    }
  }
  return Median(times);
}

}  // namespace

int main() {
  if (!lumaret::bench::HaveCorpus("tree_child_bench", "nothing is measured")) return 0;
  std::vector<std::filesystem::path> pages;
  for (const auto& entry :
       std::filesystem::directory_iterator(lumaret::bench::CorpusFolder() / "html"))
    pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  lumaret::bench::ChildRunner runner;
  std::vector<double> costs;
  std::printf("%-48s %10s %10s %10s\n", "page (lean mode, median ms)", "here", "child", "cost");
  for (const auto& path : pages) {
    const std::string page = ReadPage(path);
    const double here = MedianMs(page, nullptr);
    const double child = MedianMs(page, &runner);
    costs.push_back(child - here);
    std::printf("%-48s %10.2f %10.2f %10.2f\n", path.filename().c_str(), here, child, child - here);
  }
  std::sort(costs.begin(), costs.end());
  const double median = costs[costs.size() / 2];
  const double p90 = costs[std::min(costs.size() - 1, costs.size() * 9 / 10)];
  std::printf(
      "the child's cost per page over %zu pages: median %.2f ms, 90th percentile %.2f ms "
      "(%s %.0f ms)\n",
      costs.size(), median, p90, p90 < kMostCost.count() ? "under" : "NOT under",
      kMostCost.count());
  return 0;
}
