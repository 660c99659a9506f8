// Arbitrary bytes as a text body. The first byte chooses the content type, the URL and whether
// the body goes to RenderQML alone or through the whole text branch; the rest is the body. What
// must always hold: no crash; ConvertText announces "text/html" once and status 4 once, leaves at
// most kMaxTextDocument characters, and "output.htm" holds the whole page and CR LF, the page
// sent being its beginning; RenderQML leaves a trimmed page and dumps exactly it.
#include <stdlib.h>  // mkdtemp

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "convert/rules/document.h"
#include "convert/limits.h"
#include "convert/pages/qml.h"
#include "convert/pages/text_page.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view kContentTypes[] = {"text/plain", "text/x-qml",
                                              "application/octet-stream", ""};
constexpr std::string_view kUrls[] = {"http://srv/page.qml", "http://srv/page.txt",
                                      "http://srv/page.QML", ""};

class RecordingAnnouncer final : public lumaret::ContentAnnouncer {
 public:
  void SendConverting() override { ++statuses; }
  void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) override {
    ++frames;
    frameRight = width == 0 && height == 0 && Type == "text/html";
  }
  int statuses = 0;
  int frames = 0;
  bool frameRight = false;
};

const std::string& WorkFolder() { return lumaret::fuzz::WorkFolder(); }

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("qml_fuzzer", condition, what);
}

// Every non-overlapping Before, left to right, replaced by After: what ReplaceText does.
std::string ReplacedAll(std::string_view text, std::string_view Before, std::string_view After) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(Before, at);
    out += text.substr(at, found - at);
    if (found == std::string_view::npos) return out;
    out += After;
    at = found + Before.size();
  }
}

// The plain-text page, spelled out replacement by replacement.
std::string PlainPage(std::string_view body) {
  std::string text = ReplacedAll(ReplacedAll(body, "\r\n", "\r"), "\n", "\r");
  text = ReplacedAll(ReplacedAll(ReplacedAll(text, "\r\r", "\x1a"), "\r", " "), "\x1a", "\r\r");
  return "<pre>" + text + "</pre>";
}

std::string ReadDump() {
  std::ifstream in(WorkFolder() + "output.htm", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::filesystem::remove(WorkFolder() + "output.htm");

  if (mode & 0x80) {
    lumaret::Document doc(body);
    Check(lumaret::RenderQML(doc, WorkFolder()).ok(), "the dump failed");
    const std::string& page = doc.Doc();
    Check(page.empty() || (page.front() != ' ' && page.back() != ' '), "page not trimmed");
    Check(page.find("  ") == std::string::npos, "a run of spaces left");
    Check(ReadDump() == page + "\r\n", "the dump is not the page and CR LF");
    return 0;
  }

  const std::string_view type = kContentTypes[mode & 3];
  const std::string_view url = kUrls[(mode >> 2) & 3];
  lumaret::Document doc(body);
  RecordingAnnouncer announcer;
  Check(lumaret::ConvertText(doc, announcer, type, url, WorkFolder()).ok(), "the dump failed");
  Check(announcer.frames == 1 && announcer.frameRight, "not one content frame text/html 0 x 0");
  Check(announcer.statuses == 1,
        "not one status 4");
  Check(doc.Doc().size() <= lumaret::kMaxTextDocument, "longer than the limit after the cut");

  const std::string dump = ReadDump();
  Check(dump.size() >= 2 && dump.compare(dump.size() - 2, 2, "\r\n") == 0, "dump without CR LF");
  const std::string_view converted(dump.data(), dump.size() - 2);
  Check(converted.size() <= lumaret::kMaxTextDocument
            ? converted == doc.Doc()
            : converted.starts_with(doc.Doc()) && doc.Doc().size() == lumaret::kMaxTextDocument,
        "the page sent is not the beginning of the dump");
  if (!lumaret::IsQml(url, type, body)) {
    Check(converted == PlainPage(body), "the plain-text page differs from its replacements");
  }
  return 0;
}
