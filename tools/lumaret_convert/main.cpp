// lumaret-convert: prints what the handheld would receive for a saved response body.
#include <stdlib.h>  // mkdtemp

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/settings.h"
#include "common/file_io.h"
#include "common/version.h"
#include "convert_tool.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "lumaret-convert: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumaret;
  auto options = ParseConvertOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.ok()) {
    std::fprintf(stderr, "lumaret-convert: %s\n%s", options.error().c_str(), kConvertUsage);
    return 2;
  }
  if (options->help) return std::fputs(kConvertUsage, stdout) < 0 ? 1 : 0;
  if (options->version)
    return std::fputs(VersionLine("lumaret-convert").c_str(), stdout) < 0 ? 1 : 0;
  if (!options->settings.empty()) {
    const auto settings = ReadSettings(options->settings, true);
    if (!settings.ok()) return Fail(settings.error());
    for (const std::string& warning : settings->warnings)
      std::fprintf(stderr, "lumaret-convert: %s\n", warning.c_str());
    options->reading = settings->reading;
    options->pageModes = settings->pageModes;
    // Joined with "or", because --part has already switched continuation on and a settings file
    // without it must not switch it off again.
    options->continuation = options->continuation || settings->continuation;
  }
  // Read before any folder is made, so an unreadable FILE leaves no temporary folder behind.
  auto body = ReadWholeFile(options->file);
  if (!body.ok()) return Fail("cannot read \"" + options->file + "\": " + body.error());

  std::string folder = options->workFolder;
  std::string temporary;
  if (folder.empty()) {
    // mkdtemp writes the real name over the X's, so it needs a string of our own that it may
    // change.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumaret-convert-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return Fail("cannot create a temporary work folder");
    // temporary is set only for a folder made here. That keeps the removal below away from a
    // folder given with --work-folder.
    folder = temporary = pattern;
  }
  if (folder.back() != '/') folder += '/';

  Document doc(std::move(*body));
  const Status converted = ConvertForPreview(doc, *options, folder);
  // Removed before the result is looked at, so a failed conversion cleans up too. The error_code
  // form does not throw, and a failed removal does not change the exit status.
  if (!temporary.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
  }
  if (!converted.ok()) return Fail(converted.error());
  // Output is buffered, so a full disk may show only at the flush; both results count.
  if (std::fwrite(doc.Doc().data(), 1, doc.Doc().size(), stdout) != doc.Doc().size() ||
      std::fflush(stdout) != 0)
    return Fail("cannot write to standard output");
  return 0;
}
