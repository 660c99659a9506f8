#include "convert_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fstream>

#include "common/work_files.h"
#include "fetch/header_scan.h"
#include "process/shell_and_wait.h"
#include "pipeline/conversion.h"

namespace lumaret {

Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& arguments) {
  ConvertOptions options;
  const std::pair<const char*, std::string*> valued[] = {
      {"--content-type", &options.contentType},
      {"--work-folder", &options.workFolder},
      {"--url", &options.url},
      {"--converter", &options.converter},
      {"--settings", &options.settings},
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
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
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
  if (options.help || options.version) return options;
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
  // As after a fetch: the media type as the header scan reads it, a body starting with "!" is
  // text, and the body waits in "temp2.bin" for the converter.
  std::string type = MediaType(options.contentType);
  if (IsPageMarkup(doc.Doc())) type = "text/plain";
  PictureSettings picture;
  picture.ConverterPath = options.converter.empty() ? kDefaultConverter : options.converter;
  picture.WorkFolder = WorkFolder;
  if (ChooseConversion(type) == ConversionKind::kPicture) {
    const std::string body = WorkFolder + std::string(kBodyFile);
    std::ofstream out(body, std::ios::binary | std::ios::trunc);
    out.write(doc.Doc().data(), static_cast<std::streamsize>(doc.Doc().size()));
    out.close();
    if (!out) return Error{"cannot write " + body + ": " + std::strerror(errno)};
  }
  SilentAnnouncer announcer;
  const StopToken never;
  SystemProcessRunner runner(never);
  return ConvertByType(doc, announcer, runner, type, options.url, picture, options.reading,
                       CharsetParameter(options.contentType));
}

}  // namespace lumaret
