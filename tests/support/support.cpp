#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "support/data.h"
#include "support/files.h"

namespace lumaret::support {

std::optional<std::string> ReadFileIfAny(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFile(const std::filesystem::path& path) {
  return ReadFileIfAny(path).value_or(std::string());
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string WriteScript(const std::filesystem::path& path, std::string_view text) {
  WriteFile(path, text);
  ::chmod(path.c_str(), 0755);
  return path.string();
}

TempFolder::TempFolder(std::string_view stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  EXPECT_TRUE(Valid()) << "cannot make a temporary folder like " << pattern;
}

TempFolder::~TempFolder() {
  if (!Valid()) return;
  std::error_code ignored;
  // A test may have taken the owner's rights away to provoke a fault; they are needed to clean up.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

bool TempFolder::Write(std::string_view name, std::string_view bytes) const {
  return WriteFile(Path(name), bytes);
}

std::optional<std::string> TempFolder::Read(std::string_view name) const {
  return ReadFileIfAny(Path(name));
}

std::filesystem::path DataPath(std::string_view name) {
  return std::filesystem::path(LUMARET_SOURCE_DIR) / "tests" / "data" / name;
}

std::string ReadData(std::string_view name) {
  const std::optional<std::string> bytes = ReadFileIfAny(DataPath(name));
  EXPECT_TRUE(bytes) << "missing test file " << DataPath(name);
  return bytes.value_or(std::string());
}

std::filesystem::path CorpusFolder() {
  const char* chosen = std::getenv("LUMARET_CORPUS_DIR");
  return (chosen != nullptr && *chosen != '\0') ? chosen : LUMARET_CORPUS_DIR;
}

bool HaveCorpus() { return std::filesystem::is_directory(CorpusFolder() / "html"); }

std::string NoCorpusNote() {
  return "no corpus at " + CorpusFolder().string() +
         ": set LUMARET_CORPUS_DIR to the corpus folder to run this test";
}

}  // namespace lumaret::support
