// Helpers of the page markup, text page and picture tests: a scoped work folder, an announcer
// that records what the handheld would be told, and a converter that runs no program.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/result.h"
#include "convert/content_announcer.h"
#include "convert/document.h"
#include "process/process_runner.h"

namespace lumaret::pages_test {

// A fresh folder under the system's temporary folder, removed with everything in it. Its name
// holds a blank, so every path built on it must reach a program as one argument.
class ScopedWorkFolder {
 public:
  ScopedWorkFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumaret-pages-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot make a temporary folder";
    m_root = pattern;
    m_folder = m_root / "work folder";
    std::filesystem::create_directory(m_folder);
  }
  ~ScopedWorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  ScopedWorkFolder(const ScopedWorkFolder&) = delete;
  ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

  // The WorkFolder setting: the folder with its trailing separator.
  std::string prefix() const { return m_folder.string() + "/"; }
  std::filesystem::path path(std::string_view name) const { return m_folder / name; }

  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> Read(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_folder;
};

// Records every announcement, in order, as "converting" or "content 16 16 image/gif".
class RecordingAnnouncer : public ContentAnnouncer {
 public:
  void SendConverting() override { events.push_back("converting"); }
  void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) override {
    events.push_back("content " + std::to_string(width) + " " + std::to_string(height) + " " +
                     std::string(Type));
  }
  std::vector<std::string> events;
};

// A picture that could not be converted: the reason is given, the body stays in Doc and the
// handheld has been told nothing.
inline void ExpectPictureFailure(const Status& status, std::string_view reason,
                                 const Document& doc, std::string_view body,
                                 const RecordingAnnouncer& announcer) {
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error(), ::testing::HasSubstr(std::string(reason)));
  EXPECT_EQ(doc.Doc(), body);
  EXPECT_THAT(announcer.events, ::testing::IsEmpty());
}

// Plays the image converter: records each command and does what `action` says, by default
// nothing at all (a converter that ends without writing a file).
class FakeConverter : public ProcessRunner {
 public:
  RunOutcome ShellAndWait(const Command& command, std::chrono::milliseconds limit) override {
    calls.push_back(command);
    limits.push_back(limit);
    if (action) return action(command);
    RunOutcome ended;
    ended.exitCode = 0;
    return ended;
  }
  // An action that writes picture as the command's last argument and ends with exitCode.
  static std::function<RunOutcome(const Command&)> Writes(std::string picture, int exitCode = 0) {
    return [picture = std::move(picture), exitCode](const Command& command) {
      std::ofstream(command.Arguments.back(), std::ios::binary) << picture;
      RunOutcome ended;
      ended.exitCode = exitCode;
      return ended;
    };
  }

  std::function<RunOutcome(const Command&)> action;
  std::vector<Command> calls;
  std::vector<std::chrono::milliseconds> limits;
};

}  // namespace lumaret::pages_test
