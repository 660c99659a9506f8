// The picture branch trusts only the file the converter leaves: its exit code says little
// (ImageMagick exits 1 on mere warnings and still writes a good picture), so an old file is
// deleted first and whatever appears is checked before anything is sent. The document is rebuilt
// from the first image alone, so stray comments and further frames never reach the handheld.
#include "convert/pages/picture.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_io.h"
#include "common/text8.h"
#include "common/work_files.h"
#include "convert/limits.h"

namespace lumaret {
namespace {

// ImageMagick's frame selector: an animated picture is read for its first frame only.
constexpr std::string_view kFirstFrame = "[0]";
// Fit within the kMaxPictureSide square keeping the shape, never enlarging (">"), in two colours.
std::string ResizeGeometry() {
  const std::string side = std::to_string(kMaxPictureSide);
  return side + "x" + side + ">";
}
// The handheld is told every picture is a GIF, whatever follows.
constexpr std::string_view kAnnouncedType = "image/gif";

// ImageMagick keeps a large picture's pixel cache in files named "magick-*" in its temporary
// folder: in the work folder, so that start-up can remove what a killed converter left there, and
// no larger than this in all.
constexpr std::string_view kTemporaryPathVariable = "MAGICK_TEMPORARY_PATH=";
constexpr std::string_view kDiskLimit = "MAGICK_DISK_LIMIT=1GiB";

// A picture of kMaxPictureSide square takes 7 KB; a file far larger than that was never asked for.
constexpr std::size_t kMaxPictureFile = std::size_t{16} * 1024 * 1024;

constexpr std::string_view kMagic = "P4\n";
constexpr char kCommentMark = '#';
constexpr char kLineEnd = '\n';

// The next token of text from pos, ended by a space or CR as the request tokens are; empty at the
// end of the text.
std::string_view NextToken(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return {};
  std::size_t end = text.find_first_of(" \r", pos);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view token = text.substr(pos, end - pos);
  pos = end + 1;
  return token;
}

std::optional<std::int16_t> ReadSide(std::string_view token) {
  const std::optional<std::int16_t> side = RoundHalfEven<std::int16_t>(ReadLenientNumber(token));
  if (!side || *side < 1 || *side > kMaxPictureSide) return std::nullopt;
  return side;
}

Command ConverterCommand(const PictureSettings& settings) {
  Command command;
  command.program = settings.ConverterPath;
  command.arguments.push_back(settings.WorkFolder + std::string(kBodyFile) +
                              std::string(kFirstFrame));
  command.arguments.insert(command.arguments.end(), {"-resize", ResizeGeometry(), "-colors", "2"});
  command.arguments.push_back(settings.WorkFolder + std::string(kPictureFile));
  const std::string picturePath = settings.WorkFolder + std::string(kPictureFile);
  const std::size_t slash = picturePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : picturePath.substr(0, slash);
  command.environment = {std::string(kTemporaryPathVariable) + folder, std::string(kDiskLimit)};
  return command;
}

// What the converter said about itself, for a failure message: how it ended and its last error
// lines (ImageMagick names the cause first and "no images defined" last), joined by "; ".
std::string ConverterDetail(const RunOutcome& outcome) {
  std::string detail = outcome.crashed ? std::string(" (crashed")
                                       : " (exit code " + std::to_string(outcome.exitCode);
  std::string_view tail = outcome.stderrTail;
  const char* separator = ": ";
  while (!tail.empty()) {
    std::size_t end = tail.find_first_of("\r\n");
    if (end == std::string_view::npos) end = tail.size();
    if (end > 0) {
      detail += separator;
      detail += tail.substr(0, end);
      separator = "; ";
    }
    tail.remove_prefix(std::min(end + 1, tail.size()));
  }
  return detail + ")";
}

}  // namespace

Result<Picture> ReadPbm(std::string_view file) {
  if (!file.starts_with(kMagic)) return Error{"picture.pbm is not a P4 picture"};
  std::size_t pos = kMagic.size();
  while (pos < file.size() && file[pos] == kCommentMark) {
    const std::size_t lf = file.find(kLineEnd, pos);
    if (lf == std::string_view::npos) return Error{"picture.pbm ends inside a comment"};
    pos = lf + 1;
  }
  const std::size_t lf = file.find(kLineEnd, pos);
  if (lf == std::string_view::npos) return Error{"picture.pbm has no size line"};
  const std::string_view sizeText = file.substr(pos, lf - pos);
  std::size_t cursor = 0;
  const std::optional<std::int16_t> width = ReadSide(NextToken(sizeText, cursor));
  const std::optional<std::int16_t> height = ReadSide(NextToken(sizeText, cursor));
  if (!width || !height) {
    constexpr std::size_t kShownSizeText = 16;
    return Error{"picture.pbm has the size \"" + std::string(sizeText.substr(0, kShownSizeText)) +
                 "\", not two sides of 1 to " + std::to_string(kMaxPictureSide)};
  }
  const std::size_t rowBytes = static_cast<std::size_t>(*height) * ((*width + 7) / 8);
  const std::size_t rowsStart = lf + 1;
  if (file.size() - rowsStart < rowBytes) {
    return Error{"picture.pbm holds " + std::to_string(file.size() - rowsStart) + " of its " +
                 std::to_string(rowBytes) + " row bytes"};
  }
  Picture picture;
  picture.width = *width;
  picture.height = *height;
  picture.document = "P4\n" + std::to_string(*width) + " " + std::to_string(*height) + "\n";
  picture.document.append(file.substr(rowsStart, rowBytes));
  return picture;
}

Status ConvertPicture(Document& doc, ContentAnnouncer& announcer, ProcessRunner& runner,
                      const PictureSettings& settings) {
  const std::string output = settings.WorkFolder + std::string(kPictureFile);
  if (Status removed = RemoveWorkFile(output); !removed)
    return Error{"cannot delete the old " + output + ": " + removed.error()};

  const RunOutcome outcome = runner.ShellAndWait(ConverterCommand(settings), settings.timeout);
  if (!outcome.ok()) return Error{"the image converter failed: " + outcome.failure->Text()};

  std::error_code existsError;
  if (std::filesystem::symlink_status(output, existsError).type() ==
      std::filesystem::file_type::not_found) {
    return Error{"the image converter wrote no picture" + ConverterDetail(outcome)};
  }
  Result<std::string> file = ReadWorkFile(output, kMaxPictureFile);
  if (!file) return Error{"cannot read " + output + ": " + file.error()};
  Result<Picture> picture = ReadPbm(*file);
  if (!picture) return Error{picture.error() + ConverterDetail(outcome)};

  announcer.SendContentFrame(picture->width, picture->height, kAnnouncedType);
  doc.Doc() = std::move(picture->document);
  return Status::Ok();
}

}  // namespace lumaret
