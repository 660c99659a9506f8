#include "convert_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/html.h"

namespace lumaret {

Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& arguments) {
  ConvertOptions options;
  const std::pair<const char*, std::string*> valued[] = {
      {"--content-type", &options.contentType},
      {"--work-folder", &options.workFolder},
      {"--url", &options.url},
      {"--converter", &options.converter},
  };
  bool haveFile = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string* target = nullptr;
    std::string value;
    for (const auto& [name, field] : valued) {
      const std::string prefix = std::string(name) + "=";
      if (argument == name) {
        if (i + 1 == arguments.size()) return Error{std::string(name) + " needs a value"};
        target = field;
        value = arguments[++i];
      } else if (argument.rfind(prefix, 0) == 0) {
        target = field;
        value = argument.substr(prefix.size());
      }
    }
    if (target != nullptr) {
      *target = value;
    } else if (argument == "--") {
      if (i + 2 != arguments.size()) return Error{"one FILE is expected after --"};
      options.file = arguments[++i];
      haveFile = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return Error{"unknown option " + argument};
    } else if (haveFile) {
      return Error{"only one FILE can be converted, got also " + argument};
    } else {
      options.file = argument;
      haveFile = true;
    }
  }
  if (options.contentType.empty()) return Error{"--content-type is required"};
  if (!haveFile) return Error{"no FILE given"};
  return options;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  auto failure = [&path](int code) {
    return Error{"cannot read \"" + path + "\": " + std::strerror(code)};
  };
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return failure(errno);
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // A folder opens on Linux but fails on the first read (EISDIR).
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (failed) return failure(code);
  return bytes;
}

Status ConvertForPreview(Document& doc, const ConvertOptions& options,
                         const std::string& WorkFolder) {
  SilentAnnouncer announcer;
  if (options.contentType == "text/html") return PreprocessDoc(doc, announcer, WorkFolder);
  return Error{"content type \"" + options.contentType + "\" is not supported yet"};
}

}  // namespace lumaret
