// The preview tool's pieces: its command line, and the conversion of one saved response body
// as the handheld would receive it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/rules/document.h"
#include "convert/text/reading.h"
#include "convert/tree/page_modes.h"

namespace lumaret {

inline constexpr const char* kDefaultConverter = "/usr/bin/convert";

struct ConvertOptions {
  std::string contentType;
  std::string workFolder;      // empty: a temporary folder, removed afterwards
  std::string url;             // the page's address (page markup is recognised by it)
  std::string converter;       // the image converter, for pictures; empty: kDefaultConverter
  std::string settings;        // a Lumaret.ini whose settings apply; empty: none
  ReadingSettings reading;     // from the settings file
  PageModes pageModes;         // from the settings file
  std::string part;            // --part N as given; empty: none
  bool continuation = false;   // from the settings file, or implied by --part
  std::size_t partNumber = 0;  // N of --part; 0: part 1 when continuation is on
  std::string file;
  bool help = false;     // --help: print kConvertUsage, convert nothing
  bool version = false;  // --version
};

inline constexpr const char* kConvertUsage =
    "Usage: lumaret-convert --content-type TYPE [OPTION]... FILE\n"
    "Writes to standard output the bytes the handheld would receive for FILE, a saved\n"
    "response body of content type TYPE.\n"
    "\n"
    "      --content-type TYPE  the body's content type, e.g. text/html or image/png\n"
    "      --url URL            the page's address (page markup is known by \".qml\")\n"
    "      --converter PATH     the picture converter (default /usr/bin/convert)\n"
    "      --work-folder DIR    keep the work files in DIR, not in a temporary one\n"
    "      --settings FILE      apply a Lumaret.ini as the proxy would\n"
    "      --part N             write part N (from 1) of a long text page, with its links\n"
    "  -h, --help               print this help and exit\n"
    "      --version            print the version and exit\n"
    "\n"
    "\"text/html\" goes through the HTML rules, \"image/...\" through the image\n"
    "converter, anything else becomes a text page: page markup when URL ends in\n"
    "\".qml\", the body starts with \"!\" or TYPE is \"text/x-qml\". The work files are\n"
    "\"output.htm\" and \"picture.pbm\". With --settings ([convert] reading=,\n"
    "charset=, lean= and article=), TYPE may carry the server's charset, as in\n"
    "\"text/html; charset=windows-1250\". With [convert] continuation=on a long text\n"
    "page comes in parts and part 1 is written; --part N writes part N whatever the\n"
    "settings say.\n";

// Parses the arguments after the program name; the error says what is wrong. --help and
// --version need nothing else.
Result<ConvertOptions> ParseConvertOptions(const std::vector<std::string>& arguments);

// Converts doc by the content type as the proxy would, its work files in WorkFolder (which ends
// with its separator), in reading mode when options.reading says so; with continuation, a text
// page becomes the part asked for.
Status ConvertForPreview(Document& doc, const ConvertOptions& options,
                         const std::string& WorkFolder);

}  // namespace lumaret
