#include "fetch/header_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaret {
namespace {

struct ScanCase {
  const char* name;
  std::string response;
  std::string type;
  std::string body;
};

TEST(HeaderScanTest, FindsTheMediaTypeAndTheBody) {
  const ScanCase cases[] = {
      {"CR LF", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>", "text/html", "<p>"},
      {"LF alone", "HTTP/1.1 200 OK\nContent-Type: text/html\n\n<p>", "text/html", "<p>"},
      {"mixed line ends", "HTTP/1.1 200 OK\r\nContent-Type: a/b\n\r\nx", "a/b", "x"},
      {"parameter", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n",
       "text/html", ""},
      {"parameter without space",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=utf-8\r\n\r\n", "text/html", ""},
      {"a stray CR before the line end", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\r\n\r\nb",
       "text/html", "b"},
      {"upper case value", "HTTP/1.1 200 OK\r\nContent-Type: TEXT/HTML\r\n\r\n", "text/html", ""},
      {"no blank after colon", "HTTP/1.1 200 OK\r\nContent-Type:text/html\r\n\r\n", "text/html",
       ""},
      {"two spaces and a tab", "HTTP/1.1 200 OK\r\nContent-Type:  \ttext/html \r\n\r\n",
       "text/html", ""},
      {"Python's Content-type", "HTTP/1.0 200 OK\r\nContent-type: image/gif\r\n\r\nGIF89a",
       "image/gif", "GIF89a"},
      {"lower-case name", "HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\n\r\nhi", "text/plain",
       "hi"},
      {"upper-case name", "HTTP/1.1 200 OK\r\nCONTENT-TYPE: text/plain\r\n\r\n", "text/plain", ""},
      {"headers after it are passed over",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nab",
       "text/html", "ab"},
      {"first Content-Type wins",
       "HTTP/1.1 200 OK\r\nContent-Type: a/b\r\nContent-Type: c/d\r\n\r\n", "a/b", ""},
      {"no Content-Type: empty type", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nbody", "", "body"},
      {"empty value", "HTTP/1.1 200 OK\r\nContent-Type:\r\n\r\nbody", "", "body"},
      {"similar names are not it",
       "HTTP/1.1 200 OK\r\nX-Content-Type: a/b\r\nContent-Type-Options: c/d\r\n\r\n", "", ""},
      {"body is never searched", "HTTP/1.1 200 OK\r\n\r\nContent-Type: text/html\r\n\r\nz", "",
       "Content-Type: text/html\r\n\r\nz"},
      {"body bytes kept exactly", std::string("HTTP/1.1 200 OK\n\n\0\r\n\xff\r", 22), "",
       std::string("\0\r\n\xff\r", 5)},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ResponseHead> head = ScanResponseHeaders(c.response);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head->ContentType, c.type);
    EXPECT_EQ(c.response.substr(head->bodyStart), c.body);
  }
}

TEST(HeaderScanTest, KeepsTheCharsetParameter) {
  struct Case {
    const char* value;
    const char* charset;
  };
  const Case cases[] = {
      {"text/html; charset=utf-8", "utf-8"},
      {"text/html;charset=ISO-8859-2", "ISO-8859-2"},
      {"text/html; CharSet = \"windows-1250\" ", "windows-1250"},
      {"text/html; q=1; charset='koi8-r'", "koi8-r"},
      {"text/html; charset=", ""},
      {"text/html; xcharset=utf-8", ""},
      {"text/html", ""},
      {"text/html; charset=utf-8\r", "utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CharsetParameter(c.value), c.charset);
    Result<ResponseHead> head = ScanResponseHeaders(
        std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.value + "\r\n\r\n");
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->charset, c.charset);
  }
}

TEST(HeaderScanTest, NoCompleteHeaderBlockIsNoResponse) {
  const struct {
    const char* name;
    std::string response;
  } cases[] = {
      {"empty file", ""},
      {"no blank line", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"},
      {"cut off in a line", "HTTP/1.1 200 OK\r\nContent-Ty"},
      {"line ends in CR alone", "HTTP/1.1 200 OK\rContent-Type: text/html\r\r<p>"},
      {"no status line", "\r\n<html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ResponseHead> head = ScanResponseHeaders(c.response);
    ASSERT_FALSE(head.ok());
    EXPECT_EQ(head.error(), "no response");
  }
}

// The status line's code and the Retry-After field, which tell a refusal from an answer.
TEST(HeaderScanTest, ReadsTheStatusAndRetryAfter) {
  const struct {
    const char* name;
    std::string response;
    int status;
    std::string retryAfter;
  } cases[] = {
      {"an ordinary page", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>", 200, ""},
      {"a limit with seconds", "HTTP/1.1 429 Too Many Requests\r\nretry-after:  120 \r\n\r\n", 429,
       "120"},
      {"the first field counts", "HTTP/1.0 503 x\r\nRetry-After: 5\r\nRetry-After: 9\r\n\r\n", 503,
       "5"},
      {"a status without words", "HTTP/1.1 404\r\n\r\n", 404, ""},
      {"no code", "HTTP/1.1 OK\r\n\r\n", 0, ""},
      {"four digits", "HTTP/1.1 4040 x\r\n\r\n", 0, ""},
      {"not a status line", "Status: 403\r\n\r\n", 0, ""},
      {"a field in the body is none", "HTTP/1.1 200 OK\r\n\r\nRetry-After: 5\r\n", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<ResponseHead> head = ScanResponseHeaders(c.response);
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(head->retryAfter, c.retryAfter);
  }
}

}  // namespace
}  // namespace lumaret
