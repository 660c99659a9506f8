#include "app/settings.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/text_entry.h"
#include "common/ascii.h"

namespace lumaret {
namespace {

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  for (const QString& word :
       QString::fromStdString(text).simplified().split(' ', Qt::SkipEmptyParts))
    words.push_back(word.toStdString());
  return words;
}

// The decimal separator of the system's regional settings, as an 8-bit string; "." when the
// code page cannot write it.
std::string RegionalDecimalSeparator() {
  const std::string separator = Windows1250FromUnicode(QLocale::system().decimalPoint());
  return separator.empty() || separator.find('?') != std::string::npos ? "." : separator;
}

struct Reader {
  QSettings& ini;
  Settings& settings;
  std::string fileName;

  void Warn(const QString& key, const std::string& what) {
    settings.warnings.push_back("WARNING: " + fileName + ": " + Where(key) + " " + what);
  }

  static std::string Where(const QString& key) {
    const qsizetype slash = key.indexOf('/');
    if (slash < 0) return "key \"" + key.toStdString() + "\" outside any [group]";
    return "[" + key.left(slash).toStdString() + "] " + key.mid(slash + 1).toStdString() + "=";
  }

  // The value as one text; a value that QSettings read as a list (it held commas) is refused.
  bool Text(const QString& key, std::string& out) {
    const QVariant value = ini.value(key);
    if (value.typeId() != QMetaType::QString) {
      Warn(key, "holds a list of values, not one; the default is used");
      return false;
    }
    out = value.toString().trimmed().toStdString();
    return true;
  }

  // The same, in Windows-1250, for text that goes into a page.
  bool PageText(const QString& key, std::string& out) {
    const QVariant value = ini.value(key);
    if (value.typeId() != QMetaType::QString) {
      Warn(key, "holds a list of values, not one; the default is used");
      return false;
    }
    out = Windows1250FromUnicode(value.toString().trimmed());
    return true;
  }

  // A whole number within the row's range; a value outside it keeps out.
  bool Whole(const QString& key, const SettingRow& row, std::int64_t& out) {
    std::string text;
    if (!Text(key, text)) return false;
    bool ok = false;
    const qlonglong number = QString::fromStdString(text).toLongLong(&ok);
    if (!ok || number < row.low || number > row.high) {
      Warn(key, "\"" + text + "\" is not a whole number " + std::string(row.unit) + " from " +
                    std::to_string(row.low) + " to " + std::to_string(row.high) + "; the default " +
                    std::to_string(row.number) + " is used");
      return false;
    }
    out = number;
    return true;
  }

  // One of the row's words (letter case ignored), given as the row writes it.
  bool Choice(const QString& key, const SettingRow& row, std::string& out) {
    std::string text;
    if (!Text(key, text)) return false;
    std::string words;
    for (const std::string_view word : row.choices) {
      if (QString::fromStdString(text).compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
        out = word;
        return true;
      }
      words += (words.empty() ? "" : ", ") + std::string(word);
    }
    Warn(key, "\"" + text + "\" is not one of " + words + "; the default " + std::string(row.text) +
                  " is used");
    return false;
  }
};

// What a key of the file held, read as its row's kind says.
struct Value {
  std::string text;  // kText, kChoice, kShortcutHosts, kBookmarks
  std::int64_t number = 0;
  std::vector<std::string> words;
};

// A header's value ends at a line break: one in a value would start a header of its own.
bool GoesIntoAHeader(const SettingRow& row) {
  return row.id == SettingId::kUserAgent || row.id == SettingId::kAcceptLanguage;
}

bool Read(Reader& reader, const QString& key, const SettingRow& row, Value& value) {
  switch (row.kind) {
    case SettingKind::kText:
      if (!reader.Text(key, value.text)) return false;
      if (GoesIntoAHeader(row) &&
          std::ranges::any_of(value.text, [](char c) { return IsControl(Code(c)); })) {
        reader.Warn(key, "holds a control character; the default is used");
        return false;
      }
      return true;
    case SettingKind::kShortcutHosts:
      return reader.Text(key, value.text);
    case SettingKind::kBookmarks:
      return reader.PageText(key, value.text);
    case SettingKind::kWhole:
      return reader.Whole(key, row, value.number);
    case SettingKind::kChoice:
      return reader.Choice(key, row, value.text);
    case SettingKind::kWords: {
      std::string text;
      if (!reader.Text(key, text)) return false;
      value.words = SplitWords(text);
      return true;
    }
  }
  return false;
}

// Whether a choice row holds its first choice: "on" of on and off, "windows-1250" of the charsets.
bool FirstChoice(const SettingRow& row, const Value& value) { return value.text == row.choices[0]; }

// Where each row's value goes: the one place that knows the fields of Settings.
void Store(const SettingRow& row, const std::string& word, Value value, Settings& settings) {
  switch (row.id) {
    case SettingId::kDevice:
      settings.device = std::move(value.text);
      break;
    case SettingId::kBaud:
      settings.baud = static_cast<std::int32_t>(value.number);
      break;
    case SettingId::kShortcuts:
      settings.shortcuts[word] = std::move(value.text);
      break;
    case SettingId::kDownloaderTimeout:
      settings.downloaderTimeout = std::chrono::seconds(value.number);
      break;
    case SettingId::kConverterTimeout:
      settings.converterTimeout = std::chrono::seconds(value.number);
      break;
    case SettingId::kLineTimeout:
      settings.lineTimeout = std::chrono::seconds(value.number);
      break;
    case SettingId::kPromptTimeout:
      settings.promptTimeout = std::chrono::seconds(value.number);
      break;
    case SettingId::kMaxBody:
      settings.maxBody = static_cast<std::uintmax_t>(value.number);
      break;
    case SettingId::kArguments:
      settings.downloaderArguments = std::move(value.words);
      break;
    case SettingId::kHome:
      settings.home = std::move(value.text);
      break;
    case SettingId::kLogFile:
      settings.logFile = std::move(value.text);
      break;
    case SettingId::kReading:
      settings.reading.on = FirstChoice(row, value);
      break;
    case SettingId::kCharset:
      settings.reading.charset =
          FirstChoice(row, value) ? HandheldCharset::kWindows1250 : HandheldCharset::kAscii;
      break;
    case SettingId::kContinuation:
      settings.continuation = FirstChoice(row, value);
      break;
    case SettingId::kLean:
      settings.pageModes.lean = FirstChoice(row, value);
      break;
    case SettingId::kArticle:
      settings.pageModes.article = FirstChoice(row, value);
      break;
    case SettingId::kShortLinks:
      settings.shortLinks = value.text == "on";
      break;
    case SettingId::kArticleMax:
      settings.pageModes.articleMax = static_cast<std::size_t>(value.number);
      break;
    case SettingId::kUserAgent:
      settings.userAgent = std::move(value.text);
      break;
    case SettingId::kAcceptLanguage:
      settings.acceptLanguage = std::move(value.text);
      break;
    case SettingId::kCookies:
      settings.cookies = FirstChoice(row, value);
      break;
    case SettingId::kRefusals:
      settings.refusals = FirstChoice(row, value);
      break;
    case SettingId::kBookmarks:
      // The keys come in the order of their names.
      settings.bookmarks.push_back({word, std::move(value.text)});
      break;
    case SettingId::kTreeMemory:
      settings.pageModes.treeMemory = static_cast<std::uintmax_t>(value.number);
      break;
    case SettingId::kTreeTime:
      settings.pageModes.treeTime = std::chrono::seconds(value.number);
      break;
  }
}

// The row a key of the file belongs to, for a shortcut its word and for a bookmark its name;
// nullptr: no setting.
const SettingRow* RowOf(const QString& key, std::string& word) {
  const qsizetype slash = key.indexOf('/');
  if (slash < 0) return nullptr;
  const std::string section = key.left(slash).toStdString();
  const std::string name = key.mid(slash + 1).toStdString();
  for (const SettingRow& row : kSettingRows) {
    if (row.section != section) continue;
    if (row.kind == SettingKind::kShortcutHosts) {
      // The words whose hosts [shortcuts] may set.
      if (!DefaultShortcutHosts().contains(name)) return nullptr;
      word = name;
      return &row;
    }
    if (row.kind == SettingKind::kBookmarks) {
      word = Windows1250FromUnicode(key.mid(slash + 1));
      return &row;
    }
    if (row.key == name) return &row;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> DefaultDownloaderArguments() {
  return SplitWords(std::string(SettingOf(SettingId::kArguments).text));
}

Result<Settings> ReadSettings(const std::string& path, bool mustExist) {
  Settings settings;
  const QString qpath = QString::fromStdString(path);
  const QFileInfo info(qpath);
  if (!info.exists()) {
    if (mustExist) return Error{"settings file " + path + " does not exist"};
    return settings;
  }
  if (info.isDir()) return Error{"settings file " + path + " is a folder"};

  QSettings ini(qpath, QSettings::IniFormat);
  Reader reader{ini, settings, path};
  if (ini.status() == QSettings::AccessError) {
    settings.warnings.push_back("WARNING: " + path + " cannot be read; the defaults are used");
    return settings;
  }
  if (ini.status() == QSettings::FormatError)
    settings.warnings.push_back("WARNING: " + path +
                                " is not in INI form; the settings that could be read are used");

  for (const QString& key : ini.allKeys()) {
    std::string word;
    const SettingRow* row = RowOf(key, word);
    if (row == nullptr) {
      reader.Warn(key, "is not a setting and is ignored");
      continue;
    }
    if (Value value; Read(reader, key, *row, value)) Store(*row, word, std::move(value), settings);
  }
  // Lean and article modes work on the page's characters, for text pages too.
  if (settings.pageModes.any()) settings.reading.on = true;
  return settings;
}

FetchSettings MakeFetchSettings(const Configuration& config, bool Protocol19,
                                const Settings& settings) {
  FetchSettings fetch;
  fetch.DownloaderPath = config.DownloaderPath;
  fetch.WorkFolder = config.WorkFolder;
  fetch.Protocol19 = Protocol19;
  fetch.timeout = settings.downloaderTimeout;
  fetch.maxBody = settings.maxBody;
  fetch.extraArguments = settings.downloaderArguments;
  fetch.userAgent = settings.userAgent;
  fetch.acceptLanguage = settings.acceptLanguage;
  fetch.cookies = settings.cookies;
  fetch.refusals = settings.refusals;
  return fetch;
}

PictureSettings MakePictureSettings(const Configuration& config, const Settings& settings) {
  PictureSettings picture;
  picture.ConverterPath = config.ConverterPath;
  picture.WorkFolder = config.WorkFolder;
  picture.timeout = settings.converterTimeout;
  return picture;
}

IntakeSettings MakeIntakeSettings(const Settings& settings) {
  IntakeSettings intake;
  intake.lineTimeout = settings.lineTimeout;
  return intake;
}

PipelineSettings MakePipelineSettings(const Configuration& config, bool Protocol19,
                                      const Settings& settings) {
  PipelineSettings pipeline;
  pipeline.fetch = MakeFetchSettings(config, Protocol19, settings);
  pipeline.picture = MakePictureSettings(config, settings);
  pipeline.reading = settings.reading;
  pipeline.pageModes = settings.pageModes;
  pipeline.decimalSeparator = RegionalDecimalSeparator();
  pipeline.continuation = settings.continuation;
  pipeline.refusals = settings.refusals;
  pipeline.bookmarks = settings.bookmarks;
  pipeline.shortLinks = settings.shortLinks;
  pipeline.home = settings.home;
  return pipeline;
}

}  // namespace lumaret
