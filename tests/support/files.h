// Files for tests: a temporary folder that removes itself, and whole-file reading and writing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumaret::support {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadFileIfAny(const std::filesystem::path& path);
// Creates or replaces the file; false when it cannot be written.
bool WriteFile(const std::filesystem::path& path, std::string_view bytes);
// Writes text as an executable file and returns its path.
std::string WriteScript(const std::filesystem::path& path, std::string_view text);

// A fresh folder under the system's temporary folder, named "<stem>-XXXXXX", removed with all it
// holds when the object goes. A stem with a blank makes every path built on it one that must
// reach a program as one argument.
class TempFolder {
 public:
  explicit TempFolder(std::string_view stem = "lumaret-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // False when the folder could not be made; the paths are then empty.
  bool Valid() const { return !m_path.empty(); }
  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path Path(std::string_view name) const { return m_path / name; }
  // The folder with its trailing separator, as a work folder setting is written.
  std::string Prefix() const { return m_path.string() + "/"; }

  bool Write(std::string_view name, std::string_view bytes) const;
  std::optional<std::string> Read(std::string_view name) const;

 private:
  std::filesystem::path m_path;
};

}  // namespace lumaret::support
