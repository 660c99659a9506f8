// Arbitrary bytes as a fetched page in reading mode; the first byte picks the handheld's charset
// and the header's charset parameter. What must always hold: no crash or hang; under ASCII every
// byte sent is ASCII; no control character but tab, line feed and carriage return is sent; on a
// page read as UTF-8 the result has exactly the "<" and ">" of the page, so decoding and
// spelling never make markup; the whole conversion in reading mode keeps to the length limit.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/text/char_refs.h"
#include "convert/rules/html.h"
#include "convert/limits.h"
#include "convert/text/reading.h"
#include "fuzz_support.h"

namespace {

class SilentAnnouncer final : public lumaret::ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
};

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("reading_fuzzer", condition, what);
}

constexpr std::string_view kHeaders[] = {"",          "utf-8",   "windows-1250", "utf-16",
                                         "shift_jis", "gb18030", "x-no-such"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto charset = (data[0] & 1) != 0 ? lumaret::HandheldCharset::kAscii
                                          : lumaret::HandheldCharset::kWindows1250;
  const std::string_view header = kHeaders[(data[0] >> 1) % std::size(kHeaders)];
  const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);

  lumaret::Document doc(page);
  (void)lumaret::MakeReadable(doc, header, charset);
  const std::string& out = doc.Doc();
  Check(std::none_of(out.begin(), out.end(),
                     [](char c) {
                       const auto byte = static_cast<unsigned char>(c);
                       return byte < 0x80 && lumaret::IsDroppedControl(byte);
                     }),
        "a control character in the result");
  if (charset == lumaret::HandheldCharset::kAscii) {
    Check(std::all_of(out.begin(), out.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
          "a byte beyond ASCII under ascii");
  }
  if (lumaret::DetectEncoding(page, header).name == "UTF-8") {
    for (const char markup : {'<', '>'}) {
      Check(std::count(out.begin(), out.end(), markup) ==
                std::count(page.begin(), page.end(), markup),
            "markup made or lost");
    }
  }

  lumaret::Document whole(page);
  SilentAnnouncer announcer;
  Check(
      lumaret::PreprocessDoc(whole, announcer, lumaret::fuzz::WorkFolder(), {true, charset}, header)
          .ok(),
      "the dump failed");
  Check(whole.Doc().size() <= lumaret::kMaxTextDocument, "longer than the limit after the cut");
  return 0;
}
