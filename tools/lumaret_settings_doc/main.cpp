// lumaret-settings-doc SOURCE_DIR [--check]: writes the sample settings file and the settings
// parts of the README and the manual page from the settings table; with --check, only says which
// of them differ from what the table makes (exit status 1).
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "common/file_io.h"
#include "settings_doc.h"

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[2]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: lumaret-settings-doc SOURCE_DIR [--check]\n");
    return 2;
  }
  const std::string sourceDir = argv[1];
  const auto made = lumaret::MadeSettingsFiles(sourceDir);
  if (!made.ok()) {
    std::fprintf(stderr, "lumaret-settings-doc: %s\n", made.error().c_str());
    return 1;
  }
  int status = 0;
  for (const lumaret::MadeFile& file : *made) {
    const std::string path = sourceDir + "/" + file.path;
    const auto old = lumaret::ReadWholeFile(path);
    if (old.ok() && *old == file.text) continue;
    if (check) {
      std::fprintf(stderr, "%s differs from the settings table; run make settings-doc\n",
                   file.path.c_str());
      status = 1;
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file.text;
    if (!out.flush()) {
      std::fprintf(stderr, "lumaret-settings-doc: %s cannot be written\n", path.c_str());
      return 1;
    }
    std::printf("%s written\n", file.path.c_str());
  }
  return status;
}
