// The header block of a saved response is everything before its first empty line. Lines end in
// LF, with or without a CR before it: downloaders save the header lines as the server sent them.
// Only the header block is searched, never the body.
#include "fetch/header_scan.h"

#include "common/ascii.h"
#include "common/text8.h"

namespace lumaret {
namespace {

constexpr std::string_view kContentTypeName = "content-type";
constexpr std::string_view kContentLengthName = "content-length";
constexpr std::string_view kRetryAfterName = "retry-after";

std::string_view Trimmed(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && (IsBlank(value.back()) || value.back() == '\r')) value.remove_suffix(1);
  return value;
}

// "HTTP/1.1 403 Forbidden": the three digits after the first blank; 0 for any other line.
int StatusCode(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (!line.starts_with("HTTP/") || blank == std::string_view::npos) return 0;
  const std::string_view code = line.substr(blank + 1, 4);
  if (code.size() < 3 || !IsDigit(code[0]) || !IsDigit(code[1]) || !IsDigit(code[2]) ||
      (code.size() == 4 && code[3] != ' ')) {
    return 0;
  }
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

// Digits between blanks; anything else, or a number too large, is no length.
std::optional<std::uintmax_t> Length(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && (IsBlank(value.back()) || value.back() == '\r')) value.remove_suffix(1);
  constexpr std::size_t kMaxDigits = 18;
  if (value.empty() || value.size() > kMaxDigits) return std::nullopt;
  std::uintmax_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::uintmax_t>(c - '0');
  }
  return length;
}

}  // namespace

std::string MediaType(std::string_view value) {
  std::size_t start = 0;
  while (start < value.size() && IsBlank(value[start])) ++start;
  std::size_t end = start;
  // A stray CR (a line ended CR CR LF) is white space too, not part of the type.
  while (end < value.size() && value[end] != ';' && !IsBlank(value[end]) && value[end] != '\r')
    ++end;
  std::string type;
  type.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    type += static_cast<char>(FoldCase(static_cast<unsigned char>(value[i])));
  }
  return type;
}

std::string CharsetParameter(std::string_view value) {
  constexpr std::string_view kName = "charset";
  for (std::size_t semicolon = value.find(';'); semicolon != std::string_view::npos;) {
    const std::size_t next = value.find(';', semicolon + 1);
    std::string_view parameter = value.substr(semicolon + 1, next - semicolon - 1);
    semicolon = next;
    while (!parameter.empty() && IsBlank(parameter.front())) parameter.remove_prefix(1);
    while (!parameter.empty() && (IsBlank(parameter.back()) || parameter.back() == '\r'))
      parameter.remove_suffix(1);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = parameter.substr(0, equals);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    if (!EqualsFolded(name, kName)) continue;
    std::string_view charset = parameter.substr(equals + 1);
    while (!charset.empty() && IsBlank(charset.front())) charset.remove_prefix(1);
    if (charset.size() >= 2 && (charset.front() == '"' || charset.front() == '\'') &&
        charset.back() == charset.front()) {
      charset = charset.substr(1, charset.size() - 2);
    }
    return std::string(charset);
  }
  return {};
}

Result<ResponseHead> ScanResponseHeaders(std::string_view response) {
  ResponseHead head;
  bool typeFound = false;
  std::size_t lineStart = 0;
  for (;;) {
    const std::size_t lf = response.find('\n', lineStart);
    if (lf == std::string_view::npos) break;
    std::string_view line = response.substr(lineStart, lf - lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      // A header block holds at least the status line.
      if (lineStart == 0) break;
      head.bodyStart = lf + 1;
      return head;
    }
    if (lineStart == 0) head.status = StatusCode(line);
    const std::size_t colon = line.find(':');
    if (!typeFound && colon != std::string_view::npos &&
        EqualsFolded(line.substr(0, colon), kContentTypeName)) {
      head.ContentType = MediaType(line.substr(colon + 1));
      head.charset = CharsetParameter(line.substr(colon + 1));
      typeFound = true;
    } else if (!head.contentLength && colon != std::string_view::npos &&
               EqualsFolded(line.substr(0, colon), kContentLengthName)) {
      head.contentLength = Length(line.substr(colon + 1));
    } else if (head.retryAfter.empty() && colon != std::string_view::npos &&
               EqualsFolded(line.substr(0, colon), kRetryAfterName)) {
      head.retryAfter = Trimmed(line.substr(colon + 1));
    }
    lineStart = lf + 1;
  }
  return Error{"no response"};
}

}  // namespace lumaret
