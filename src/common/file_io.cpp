#include "common/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lumaret {

// In blocks into a string sized once: read a character at a time, a 200 MB response kept the
// proxy busy for seconds (half a minute in a sanitizer build) before the handheld heard anything.
Result<std::string> ReadWholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Error{SystemReason(errno)};
  std::string bytes;
  std::error_code sizeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
  if (!sizeError) bytes.reserve(static_cast<std::size_t>(size));
  char block[64 * 1024];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  // A folder opens on Linux but fails on the first read (EISDIR).
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (failed) return Error{SystemReason(code)};
  return bytes;
}

}  // namespace lumaret
