// Arbitrary bytes as a base URL and a request line. The first two bytes are a token cursor, the
// third may stretch the request beyond what the 16-bit cursor reaches; the rest splits at its
// first NUL into the base (made CurrentURL by resolving it as a first request) and the request
// line. What must always hold: no crash; ParPos stays within 1..32767; a resolved URL holds no
// NUL and becomes CurrentURL, a failure leaves CurrentURL as it was; ReadPar's tokens and
// separators give back the text read; ChopOff cuts after the last "/"; a reference resolved
// against an absolute base is absolute, keeps the base's host unless it names its own, and ends
// with the reference's own bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fetch/tokens.h"
#include "fetch/url_resolver.h"
#include "fuzz_support.h"

namespace {

// The first eight characters of a request line are not part of its URL text.
constexpr std::string_view kRequestStart = "GET     ";

// A third byte of this value repeats the request past what the 16-bit cursor can read; rare,
// as such runs are slow.
constexpr std::uint8_t kStretch = 0xFF;

class FixedPrompt final : public lumaret::OperatorPrompt {
 public:
  explicit FixedPrompt(std::string answer) : m_answer(std::move(answer)) {}
  std::string AskAbsoluteUrl() override { return m_answer; }

 private:
  std::string m_answer;
};

void Check(bool condition, const char* what) {
  lumaret::fuzz::CheckOrAbort("resolution_fuzzer", condition, what);
}

bool InRange(std::int16_t ParPos) { return ParPos >= 1; }  // 32767 is the type's own limit

bool IsSchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// "scheme://" at the start of text, the scheme a letter and then scheme characters.
bool IsAbsolute(std::string_view text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    return false;
  }
  std::size_t i = 1;
  while (i < text.size() && IsSchemeCharacter(text[i])) ++i;
  return text.substr(i, 3) == "://";
}

// "scheme://authority" of an absolute URL: up to the first "/", "?" or "#" after the "://".
std::string_view Origin(std::string_view url) {
  const std::size_t authority = url.find("://") + 3;
  return url.substr(0, std::min(url.find_first_of("/?#", authority), url.size()));
}

void CheckResolve(lumaret::UrlResolver& resolver, std::string_view Request) {
  const std::string before = resolver.CurrentURL();
  std::int16_t ParPos = 1;
  const lumaret::Result<std::string> url = resolver.Resolve(Request, ParPos);
  Check(InRange(ParPos), "ParPos left 1..32767");
  if (url) {
    Check(url->find('\0') == std::string::npos, "a resolved URL holds NUL");
    Check(*url == resolver.CurrentURL(), "the resolved URL is not CurrentURL");
  } else {
    Check(!url.error().empty(), "a failure without a reason");
    Check(before == resolver.CurrentURL(), "a failure changed CurrentURL");
  }
}

void CheckReadPar(std::string_view text, std::int16_t cursor) {
  std::string copy(text.substr(0, lumaret::kMaxReadParText));
  if (copy.empty() || copy.back() != ' ') copy += ' ';
  const std::size_t start = cursor < 1 ? 1 : static_cast<std::size_t>(cursor);
  std::string rebuilt;
  std::int16_t ParPos = cursor;
  for (std::size_t calls = 0; calls <= copy.size() + 1; ++calls) {
    const std::int16_t was = ParPos;
    const std::string token = lumaret::ReadPar(text, ParPos);
    Check(token.find_first_of(" \r") == std::string::npos, "a token holds a separator");
    if (ParPos == was) {
      Check(token.empty(), "a token without moving the cursor");
      break;
    }
    Check(InRange(ParPos), "ReadPar left ParPos outside 1..32767");
    Check(ParPos >= 2 && static_cast<std::size_t>(ParPos) <= copy.size() + 1,
          "ReadPar moved the cursor beyond its text");
    rebuilt += token;
    rebuilt += copy[static_cast<std::size_t>(ParPos) - 2];
  }
  Check(start > copy.size() ? rebuilt.empty() : rebuilt == copy.substr(start - 1),
        "the tokens do not give back the text");
}

void CheckChopOff(std::string_view Victim) {
  const std::string directory = lumaret::ChopOff(Victim);
  Check(Victim.starts_with(directory), "ChopOff is not a beginning");
  Check(directory.empty() || directory.back() == '/', "ChopOff does not end after a /");
  Check(Victim.substr(directory.size()).find('/') == std::string_view::npos,
        "ChopOff did not cut after the last /");
}

// The reference without its leading "./" and "../" segments: what resolution keeps of it.
std::string_view WithoutLeadingDots(std::string_view text) {
  for (;;) {
    if (text.starts_with("../")) {
      text.remove_prefix(3);
    } else if (text.starts_with("./")) {
      text.remove_prefix(2);
    } else {
      return text;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::int16_t cursor;
  std::memcpy(&cursor, data, sizeof cursor);
  const bool stretch = data[2] == kStretch;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t split = rest.find('\0');
  const std::string_view base =
      split == std::string_view::npos ? std::string_view{} : rest.substr(0, split);
  std::string request(split == std::string_view::npos ? rest : rest.substr(split + 1));
  if (stretch && !request.empty()) {
    const std::string piece = request;
    while (request.size() <= lumaret::kMaxReadParText + 8) request += piece;
  }

  FixedPrompt prompt{std::string(base)};
  lumaret::UrlResolver resolver(lumaret::DefaultShortcutHosts(), prompt);
  CheckResolve(resolver, std::string(kRequestStart) + std::string(base));
  CheckResolve(resolver, request);

  CheckReadPar(request, cursor);
  CheckChopOff(base);
  CheckChopOff(request);

  const std::string resolved = lumaret::ResolveReference(base, request);
  Check(std::string_view(resolved).ends_with(WithoutLeadingDots(request)),
        "resolution changed the reference's bytes");
  if (IsAbsolute(base)) {
    Check(IsAbsolute(resolved), "resolved against an absolute base, not absolute");
    // Only a reference with its own scheme or host leaves the base's host, and ".." stops there.
    if (!IsAbsolute(request) && !request.starts_with("//")) {
      const std::string_view origin = Origin(base);
      Check(std::string_view(resolved).starts_with(origin), "the base's host was left");
      Check(resolved.size() > origin.size() && resolved[origin.size()] == '/',
            "no path after the host");
    }
  }
  return 0;
}
