// The picture branch: the external converter shrinks the body to fit a square of
// kMaxPictureSide in two colours as a raw PBM, which becomes the document, announced with its
// size as "image/gif".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/settings_table.h"
#include "convert/content_announcer.h"
#include "convert/rules/document.h"
#include "process/process_runner.h"

namespace lumaret {

struct Picture {
  std::int16_t width = 0;
  std::int16_t height = 0;
  // "P4", LF, width, space, height, LF, then exactly height * ceil(width / 8) bytes of rows.
  std::string document;
};

// Reads the first image of a raw PBM file, skipping "#" comment lines. Fails unless it is "P4"
// with a width and height from 1 to kMaxPictureSide and enough row bytes.
Result<Picture> ReadPbm(std::string_view file);

struct PictureSettings {
  std::string ConverterPath;
  std::string WorkFolder;
  std::chrono::milliseconds timeout{kDefaultConverterTimeout};
};

// Deletes the old "picture.pbm", runs the converter on WorkFolder + "temp2.bin[0]" (its
// temporary files in the work folder, within a disk limit), reads the
// picture, then sends the content frame with its size and "image/gif" and leaves the picture in
// Doc. On failure nothing has been sent and Doc is unchanged.
Status ConvertPicture(Document& doc, ContentAnnouncer& announcer, ProcessRunner& runner,
                      const PictureSettings& settings);

}  // namespace lumaret
