#include "settings_doc.h"

#include <string>

#include "app/log_output.h"
#include "common/file_io.h"
#include "common/settings_table.h"
#include "convert/limits.h"
#include "fetch/url_resolver.h"

namespace lumaret {
namespace {

constexpr std::string_view kReadmeBegin = "<!-- The settings table: made by `make settings-doc`";
constexpr std::string_view kReadmeEnd = "<!-- End of the settings table. -->";
constexpr std::string_view kManBegin = ".\\\" The SETTINGS section: made by make settings-doc";
constexpr std::string_view kManEnd = ".\\\" End of the SETTINGS section.";

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from).append(with);
    from = at + what.size();
  }
  text = out.append(text, from);
}

// A row's text with its placeholders filled in.
std::string Expanded(std::string_view text, const SettingRow& row) {
  std::string out(text);
  ReplaceAll(out, "@RANGE@", std::to_string(row.low) + " to " + std::to_string(row.high));
  ReplaceAll(out, "@LIMIT@", std::to_string(kMaxLimitSeconds));
  ReplaceAll(out, "@STALL@", std::to_string(kLogStallLimit.count()));
  ReplaceAll(out, "@PAGE@", std::to_string(kMaxTextDocument));
  return out;
}

// Each line of text as a comment line of the sample.
std::string Commented(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    out.append("; ").append(text.substr(from, end - from)).append("\n");
    from = end + 1;
  }
  return out;
}

std::string ShortcutKeys() {
  std::string keys;
  for (const auto& [word, host] : DefaultShortcutHosts())
    keys += (keys.empty() ? "" : " ") + word + "=";
  return keys;
}

// The keys a row stands for, as the README and the manual page name them.
std::string KeysOf(const SettingRow& row) {
  if (row.kind == SettingKind::kShortcutHosts) return ShortcutKeys();
  if (row.kind == SettingKind::kBookmarks) return "NAME=";
  return std::string(row.key) + "=";
}

std::string ReadmeDefault(const SettingRow& row) {
  if (row.kind == SettingKind::kShortcutHosts) return "see the sample";
  if (row.kind == SettingKind::kBookmarks) return "none";
  if (row.kind == SettingKind::kWhole) {
    constexpr std::int64_t kMiB = std::int64_t{1024} * 1024;
    std::string text = std::to_string(row.number);
    if (row.unit == kBytes && row.number % kMiB == 0)
      text += " (" + std::to_string(row.number / kMiB) + " MiB)";
    return text;
  }
  if (row.text.empty()) return "empty";
  return "`" + std::string(row.text) + "`";
}

// A line of the manual page: roff's escapes, and `x` in bold.
std::string Roff(std::string_view text) {
  std::string out;
  bool bold = false;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

std::string SampleSettingsFile() {
  std::string out =
      "; Lumaret.ini: the settings Lumaret adds to the five lines of ConfigB2.ini.\n"
      "; Lumaret reads it from the folder of ConfigB2.ini, or from the file given with --settings "
      "FILE.\n"
      "; Every key is optional; a key left out keeps its default, the value shown here unless its\n"
      "; comment says otherwise. An unknown key or a value that cannot be used gives one WARNING "
      "line\n"
      "; in the log and the default; Lumaret still starts.\n"
      "; A comma in a value would make a list, which no key accepts, and a \";\" begins a "
      "comment:\n"
      "; a value that holds either goes in double quotes.\n";
  for (const SettingSection& section : kSettingSections) {
    out += "\n[" + std::string(section.name) + "]\n";
    for (const SettingRow& row : kSettingRows) {
      if (row.section == section.name) {
        out += Commented(Expanded(section.comment, row));
        break;
      }
    }
    for (const SettingRow& row : kSettingRows) {
      if (row.section != section.name) continue;
      if (row.kind == SettingKind::kShortcutHosts) {
        for (const auto& [word, host] : DefaultShortcutHosts()) out += word + "=" + host + "\n";
        continue;
      }
      if (row.kind == SettingKind::kBookmarks) continue;  // none by default
      out += Commented(Expanded(row.comment, row));
      if (row.sample) {
        const std::string byDefault = DefaultText(row);
        out += Commented("This sample sets it; left out, " +
                         (byDefault.empty() ? "it is empty." : "it is " + byDefault + "."));
      }
      out += std::string(row.key) + "=" + std::string(row.sample.value_or(DefaultText(row))) + "\n";
    }
  }
  return out;
}

std::string ReadmeSettingsTable() {
  std::string out = "| Key | Default | Meaning |\n|---|---|---|\n";
  for (const SettingRow& row : kSettingRows) {
    const std::string keys = KeysOf(row);
    out += "| `[" + std::string(row.section) + "] " + keys + "` | " + ReadmeDefault(row) + " | " +
           Expanded(row.help, row);
    if (row.sample) out += "; the sample sets `" + std::string(*row.sample) + "`";
    out += " |\n";
  }
  return out;
}

std::string ManPageSettingsSection() {
  std::string out =
      ".SH SETTINGS\n"
      ".I Lumaret.ini\n"
      "holds the optional settings, one key a line under its section; every key may be left out.\n"
      "An unknown key or a value that cannot be used gives one warning line in the log and the\n"
      "default.\n";
  for (const SettingRow& row : kSettingRows) {
    const std::string keys = KeysOf(row);
    out += ".TP\n.B \"" + Roff("[" + std::string(row.section) + "] " + keys) + "\"\n";
    out += Roff(Expanded(row.help, row)) + ".\n";
    out += "Default: " + Roff(ReadmeDefault(row)) + ".";
    if (row.sample)
      out += "\nThe sample file sets " + Roff("`" + std::string(*row.sample) + "`") + ".";
    out += "\n";
  }
  return out;
}

Result<std::string> Spliced(std::string_view file, std::string_view begin, std::string_view end,
                            std::string_view made) {
  const std::size_t beginAt = file.find(begin);
  if (beginAt == std::string_view::npos) return Error{"no line holding " + std::string(begin)};
  const std::size_t bodyAt = file.find('\n', beginAt);
  const std::size_t endAt = bodyAt == std::string_view::npos ? bodyAt : file.find(end, bodyAt);
  if (endAt == std::string_view::npos) return Error{"no line holding " + std::string(end)};
  const std::size_t endLine = file.rfind('\n', endAt) + 1;
  std::string out(file.substr(0, bodyAt + 1));
  out.append(made).append(file.substr(endLine));
  return out;
}

Result<std::vector<MadeFile>> MadeSettingsFiles(const std::string& sourceDir) {
  std::vector<MadeFile> made = {{kSampleSettingsPath, SampleSettingsFile()}};
  struct Part {
    const char* path;
    std::string_view begin;
    std::string_view end;
    std::string text;
  };
  const Part parts[] = {{kReadmePath, kReadmeBegin, kReadmeEnd, ReadmeSettingsTable()},
                        {kManPagePath, kManBegin, kManEnd, ManPageSettingsSection()}};
  for (const Part& part : parts) {
    const Result<std::string> old = ReadWholeFile(sourceDir + "/" + part.path);
    if (!old.ok()) return Error{old.error()};
    Result<std::string> text = Spliced(*old, part.begin, part.end, part.text);
    if (!text.ok()) return Error{std::string(part.path) + ": " + text.error()};
    made.push_back({part.path, std::move(*text)});
  }
  return made;
}

}  // namespace lumaret
