// The preview tool's pieces: its command line, and the conversion of one saved response body
// as the handheld would receive it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/document.h"
#include "convert/reading.h"

namespace lumaret {

inline constexpr const char* kDefaultConverter = "/usr/bin/convert";

struct ConvertOptions {
  std::string contentType;
  std::string workFolder;  // empty: a temporary folder, removed afterwards
  std::string url;         // the page's address (page markup is recognised by it)
  std::string converter;   // the image converter, for pictures; empty: kDefaultConverter
  std::string settings;    // a Lumaret.ini whose settings apply; empty: none
  ReadingSettings reading;  // from the settings file
  std::string file;
};

inline constexpr const char* kConvertUsage =
    "usage: lumaret-convert --content-type TYPE [--work-folder DIR] [--url URL]\n"
    "                       [--converter PATH] [--settings FILE] FILE\n"
    "Writes to standard output the bytes the handheld would receive for FILE, a saved\n"
    "response body of content type TYPE: \"text/html\" through the HTML rules, \"image/...\"\n"
    "through the image converter (default /usr/bin/convert), anything else as a text page\n"
    "(page markup when URL ends in \".qml\", the body starts with \"!\" or TYPE is\n"
    "\"text/x-qml\"). The work files (\"output.htm\", \"picture.pbm\") go to DIR.\n"
    "--settings applies a Lumaret.ini as the proxy would ([convert] reading= and charset=);\n"
    "TYPE may then carry the server's charset, as in \"text/html; charset=windows-1250\".\n";

// Parses the arguments after the program name; the error says what is wrong.
Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& arguments);

// Reads a whole file as bytes; the error names the file and the system's reason.
Result<std::string> ReadWholeFile(const std::string& path);

// Announces nothing: the preview has no handheld to tell.
class SilentAnnouncer final : public ContentAnnouncer {
 public:
  void SendConverting() override {}
  void SendContentFrame(std::int16_t, std::int16_t, std::string_view) override {}
};

// Converts doc by the content type as the proxy would, its work files in WorkFolder (which ends
// with its separator), in reading mode when options.reading says so.
Status ConvertForPreview(Document& doc, const ConvertOptions& options,
                         const std::string& WorkFolder);

}  // namespace lumaret
