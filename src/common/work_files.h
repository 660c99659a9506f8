// The files a request leaves in the work folder, each name written once, and the one rule
// about what a fetched body holds.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace lumaret {

// The downloader's output: the response headers, then the body.
inline constexpr std::string_view kResponseFile = "temp.bin";
// The body alone; the picture converter reads it.
inline constexpr std::string_view kBodyFile = "temp2.bin";
// The whole converted page, before the cut to the handheld's size.
inline constexpr std::string_view kPageCopyFile = "output.htm";
// The picture converter's output.
inline constexpr std::string_view kPictureFile = "picture.pbm";
// The downloader's input file for a URL that carries a name and password: the URL reaches it
// there, readable by the user alone, instead of on its command line. Removed after each run.
inline constexpr std::string_view kSecretUrlFile = "url.txt";
// The cookies the sites set, in the downloader's own form, readable by the user alone; only with
// [fetch] cookies=on. Removed when a new handheld comes and at the first request of a run.
inline constexpr std::string_view kCookieFile = "cookies.txt";
// Held locked (flock) by the one Lumaret that uses the work folder; it holds that one's pid.
inline constexpr std::string_view kLockFile = "lumaret.lock";

// What the image converter leaves in the work folder when it is killed: its pixel cache files.
// They are removed at start-up, once the work folder is locked, as is kSecretUrlFile.
inline constexpr std::string_view kConverterLeftoverPrefix = "magick-";

// A body that begins with "!" is page markup: it is served as plain text whatever the header
// said, and the text branch renders it as markup.
inline constexpr char kPageMarkupMark = '!';
inline bool IsPageMarkup(std::string_view body) { return body.starts_with(kPageMarkupMark); }
// The type a body is served as: "text/plain" for page markup, else the header's.
inline std::string ServedContentType(std::string_view body, std::string headerType) {
  return IsPageMarkup(body) ? std::string("text/plain") : std::move(headerType);
}

}  // namespace lumaret
