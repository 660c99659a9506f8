#include "app/settings.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <map>

#include "app/text_entry.h"

namespace lumaret {
namespace {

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

  void Whole(const QString& key, std::int64_t low, std::int64_t high, std::int64_t& out,
             const char* unit) {
    std::string text;
    if (!Text(key, text)) return;
    bool ok = false;
    const qlonglong number = QString::fromStdString(text).toLongLong(&ok);
    if (!ok || number < low || number > high) {
      Warn(key, "\"" + text + "\" is not a whole number " + unit + " from " + std::to_string(low) +
                    " to " + std::to_string(high) + "; the default " + std::to_string(out) +
                    " is used");
      return;
    }
    out = number;
  }

  // One of the words of choices (letter case ignored); anything else keeps out.
  template <class T>
  void Choice(const QString& key, std::initializer_list<std::pair<const char*, T>> choices, T& out,
              const char* defaultWord) {
    std::string text;
    if (!Text(key, text)) return;
    std::string words;
    for (const auto& [word, value] : choices) {
      if (QString::fromStdString(text).compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
        out = value;
        return;
      }
      words += (words.empty() ? "" : ", ") + std::string(word);
    }
    Warn(key,
         "\"" + text + "\" is not one of " + words + "; the default " + defaultWord + " is used");
  }

  void Seconds(const QString& key, std::chrono::seconds& out) {
    std::int64_t value = out.count();
    Whole(key, 1, kMaxLimit.count(), value, "of seconds");
    out = std::chrono::seconds(value);
  }
};

}  // namespace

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

  const std::map<QString, std::function<void(const QString&)>> keys = {
      {"link/device", [&](const QString& k) { reader.Text(k, settings.device); }},
      {"link/baud",
       [&](const QString& k) {
         std::int64_t baud = settings.baud;
         reader.Whole(k, 1, kMaxBaud, baud, "of bits per second");
         settings.baud = static_cast<std::int32_t>(baud);
       }},
      {"limits/downloader_timeout",
       [&](const QString& k) { reader.Seconds(k, settings.downloaderTimeout); }},
      {"limits/converter_timeout",
       [&](const QString& k) { reader.Seconds(k, settings.converterTimeout); }},
      {"limits/line_timeout", [&](const QString& k) { reader.Seconds(k, settings.lineTimeout); }},
      {"limits/prompt_timeout",
       [&](const QString& k) { reader.Seconds(k, settings.promptTimeout); }},
      {"app/home", [&](const QString& k) { reader.Text(k, settings.home); }},
      {"convert/reading",
       [&](const QString& k) {
         reader.Choice<bool>(k, {{"on", true}, {"off", false}}, settings.reading.on, "off");
       }},
      {"convert/charset",
       [&](const QString& k) {
         reader.Choice<HandheldCharset>(
             k,
             {{"windows-1250", HandheldCharset::kWindows1250}, {"ascii", HandheldCharset::kAscii}},
             settings.reading.charset, "windows-1250");
       }},
      {"convert/lean",
       [&](const QString& k) {
         reader.Choice<bool>(k, {{"on", true}, {"off", false}}, settings.pageModes.lean, "off");
       }},
      {"convert/article",
       [&](const QString& k) {
         reader.Choice<bool>(k, {{"on", true}, {"off", false}}, settings.pageModes.article, "off");
       }},
      {"limits/article_max",
       [&](const QString& k) {
         auto articleMax = static_cast<std::int64_t>(settings.pageModes.articleMax);
         reader.Whole(k, kMinMaxBody, kMaxMaxBody, articleMax, "of bytes");
         settings.pageModes.articleMax = static_cast<std::size_t>(articleMax);
       }},
      {"app/log_file", [&](const QString& k) { reader.Text(k, settings.logFile); }},
      {"convert/continuation",
       [&](const QString& k) {
         reader.Choice<bool>(k, {{"on", true}, {"off", false}}, settings.continuation, "off");
       }},
      {"limits/max_body",
       [&](const QString& k) {
         auto maxBody = static_cast<std::int64_t>(settings.maxBody);
         reader.Whole(k, kMinMaxBody, kMaxMaxBody, maxBody, "of bytes");
         settings.maxBody = static_cast<std::uintmax_t>(maxBody);
       }},
      {"fetch/arguments",
       [&](const QString& k) {
         std::string text;
         if (!reader.Text(k, text)) return;
         settings.downloaderArguments.clear();
         for (const QString& word :
              QString::fromStdString(text).simplified().split(' ', Qt::SkipEmptyParts))
           settings.downloaderArguments.push_back(word.toStdString());
       }},
  };
  for (const QString& key : ini.allKeys()) {
    if (const auto known = keys.find(key); known != keys.end()) {
      known->second(key);
      continue;
    }
    if (key.startsWith("shortcuts/")) {
      const std::string word = key.mid(10).toStdString();
      // The words whose hosts [shortcuts] may set.
      if (DefaultShortcutHosts().contains(word)) {
        reader.Text(key, settings.shortcuts[word]);
        continue;
      }
    }
    reader.Warn(key, "is not a setting and is ignored");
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
  return pipeline;
}

}  // namespace lumaret
