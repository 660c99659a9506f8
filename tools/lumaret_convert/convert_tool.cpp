#include "convert_tool.h"

#include <cstdio>

#include "common/file_io.h"
#include "common/work_files.h"
#include "convert/pages/parts.h"
#include "fetch/header_scan.h"
#include "pipeline/conversion.h"
#include "process/shell_and_wait.h"

namespace lumaret {

Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& arguments) {
  ConvertOptions options;
  const std::pair<const char*, std::string*> valued[] = {
      {"--content-type", &options.contentType},
      {"--work-folder", &options.workFolder},
      {"--url", &options.url},
      {"--converter", &options.converter},
      {"--settings", &options.settings},
      {"--part", &options.part},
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
  if (!options.part.empty()) {
    std::size_t number = 0;
    for (const char c : options.part) {
      if (c < '0' || c > '9' || number > 100000) return Error{"--part needs a part number from 1"};
      number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    if (number == 0) return Error{"--part needs a part number from 1"};
    options.partNumber = number;
    options.continuation = true;
  }
  if (options.contentType.empty()) return Error{"--content-type is required"};
  if (!haveFile) return Error{"no FILE given"};
  return options;
}

Status ConvertForPreview(Document& doc, const ConvertOptions& options,
                         const std::string& WorkFolder) {
  // As after a fetch: the media type as the header scan reads it, a body starting with "!" is
  // text, and the body waits in "temp2.bin" for the converter.
  const std::string type = ServedContentType(doc.Doc(), MediaType(options.contentType));
  PictureSettings picture;
  picture.ConverterPath = options.converter.empty() ? kDefaultConverter : options.converter;
  picture.WorkFolder = WorkFolder;
  if (ChooseConversion(type) == ConversionKind::kPicture) {
    const std::string body = WorkFolder + std::string(kBodyFile);
    if (Status written = WriteWorkFile(body, {doc.Doc()}); !written)
      return Error{"cannot write " + body + ": " + written.error()};
  }
  // The handheld is not there; what the log would be told goes to standard error.
  class LogToStderr final : public ContentAnnouncer {
   public:
    void SendConverting() override {}
    void SendContentFrame(std::int16_t /*width*/, std::int16_t /*height*/,
                          std::string_view /*Type*/) override {}
    void Notice(std::string_view line) override {
      std::fprintf(stderr, "lumaret-convert: %.*s\n", static_cast<int>(line.size()), line.data());
    }
  } announcer;
  const StopToken never;
  SystemProcessRunner runner(never);
  const ConversionKind kind = ChooseConversion(type);
  const bool parted = options.continuation && kind != ConversionKind::kPicture;
  const bool notesTheCut =
      !options.continuation && NotesTheCut(kind, options.reading, options.pageModes);
  if (Status converted = ConvertByType(doc, announcer, runner, type, options.url, picture,
                                       options.reading, CharsetParameter(options.contentType),
                                       parted || notesTheCut ? TextCut::kWhole : TextCut::kToLimit,
                                       options.pageModes);
      !converted || !parted) {
    if (converted && notesTheCut) CutWithNote(doc.Doc(), {});
    return converted;
  }
  const PartedPage page(std::move(doc.Doc()), options.url);
  const std::size_t number = options.partNumber == 0 ? 1 : options.partNumber;
  if (number > page.Count()) {
    return Error{"the page has " + std::to_string(page.Count()) +
                 (page.Count() == 1 ? " part" : " parts") + ", not part " + std::to_string(number)};
  }
  doc.Doc() = page.Part(number);
  return Status::Ok();
}

}  // namespace lumaret
