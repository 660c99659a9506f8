// Arbitrary bytes as a fetched HTML page. What must always hold: no crash or hang; at most
// kMaxTextDocument characters are left; the dump holds the whole converted page and CR LF, and
// the page sent is its beginning; skipping rules changes nothing (the same page with every rule
// run, and for small pages the literal step-by-step definitions, give the same bytes).
#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/rules/html.h"
#include "convert/limits.h"
#include "convert/rules/step_by_step.h"
#include "fuzz_support.h"

namespace {

class SilentAnnouncer final : public lumaret::ContentAnnouncer {
 public:
  void SendConverting() override { ++statuses; }
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override { std::abort(); }
  int statuses = 0;
};

const std::string& WorkFolder() { return lumaret::fuzz::WorkFolder(); }

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("preprocess_fuzzer", condition, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  lumaret::Document doc(page);
  SilentAnnouncer announcer;
  Check(lumaret::PreprocessDoc(doc, announcer, WorkFolder()).ok(), "the dump failed");
  Check(announcer.statuses == 1, "status 4 not sent exactly once");
  Check(doc.Doc().size() <= lumaret::kMaxTextDocument, "longer than the limit after the cut");

  std::ifstream in(WorkFolder() + "output.htm", std::ios::binary);
  const std::string dump{std::istreambuf_iterator<char>(in), {}};
  Check(dump.size() >= 2 && dump.compare(dump.size() - 2, 2, "\r\n") == 0, "dump without CR LF");
  const std::string converted = dump.substr(0, dump.size() - 2);
  Check(converted.size() <= lumaret::kMaxTextDocument
            ? converted == doc.Doc()
            : converted.compare(0, doc.Doc().size(), doc.Doc()) == 0 &&
                  doc.Doc().size() == lumaret::kMaxTextDocument,
        "the page sent is not the beginning of the dump");

  Check(converted == lumaret::step_by_step::SimplifyEveryRule(page),
        "skipping rules changed the page");
  if (size <= 1024) {
    Check(converted == lumaret::step_by_step::Simplify(page),
          "differs from the literal definitions");
  }
  return 0;
}
