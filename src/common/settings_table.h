// The keys of the settings file "Lumaret.ini", one row each: where the key stands, what kind of
// value it takes, its default, its range and its words of help. The reader (app/settings.cpp)
// reads by these rows; tools/lumaret_settings_doc writes the sample file, the README's table and
// the manual page's SETTINGS section from them. The defaults every subsystem starts from are
// taken from here, in seconds, so each is written once; plain C++ so that every layer may use it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumaret {

enum class SettingId {
  kDevice,
  kBaud,
  kShortcuts,
  kDownloaderTimeout,
  kConverterTimeout,
  kLineTimeout,
  kPromptTimeout,
  kMaxBody,
  kArticleMax,
  kTreeMemory,
  kTreeTime,
  kArguments,
  kHome,
  kLogFile,
  kReading,
  kCharset,
  kContinuation,
  kLean,
  kArticle,
  kUserAgent,
  kAcceptLanguage,
  kCookies,
  kRefusals,
  kBookmarks,
  kShortLinks,
};

enum class SettingKind {
  kText,           // one text, blanks around it trimmed
  kWhole,          // a whole number from low to high
  kChoice,         // one of choices, letter case ignored
  kWords,          // texts separated by blanks
  kShortcutHosts,  // one key per shortcut word of the request, each a host
  kBookmarks,      // any number of keys, each a name and its URL
};

struct SettingRow {
  SettingId id{};
  SettingKind kind{};
  std::string_view section{};
  std::string_view key{};   // empty for kShortcutHosts and kBookmarks: the keys are words or names
  std::string_view text{};  // the default of every kind but kWhole, as the file writes it
  std::int64_t number = 0;  // the default of kWhole
  std::int64_t low = 0;     // kWhole: the range
  std::int64_t high = 0;
  std::string_view unit{};                   // kWhole, in its warning: "a whole number of ..."
  std::string_view choices[2] = {};          // kChoice; the first means "on" to the reader
  std::optional<std::string_view> sample{};  // what the sample file sets, when not the default
  // One line for the README's table and the manual page; `x` marks a literal. "@RANGE@" stands
  // for "LOW to HIGH" here and in comment, "@LIMIT@" for kMaxLimitSeconds, "@STALL@" for
  // kLogStallLimit in milliseconds and "@PAGE@" for kMaxTextDocument (the numbers of their own
  // units, filled in by tools/lumaret_settings_doc).
  std::string_view help{};
  std::string_view comment{};  // the sample file's comment above the key, as its lines
};

// A limit above a day is surely a typing error, and keeps every product in milliseconds in range.
inline constexpr std::int64_t kMaxLimitSeconds = std::int64_t{24} * 60 * 60;
inline constexpr std::string_view kSeconds = "of seconds";
inline constexpr std::string_view kBytes = "of bytes";

// In the order of the sample file, section by section.
inline constexpr SettingRow kSettingRows[] = {
    {.id = SettingId::kDevice,
     .kind = SettingKind::kText,
     .section = "link",
     .key = "device",
     .help = "the line, in any form of `--device`; empty: line 1 of ConfigB2.ini decides",
     .comment =
         R"(The serial device. Empty: line 1 of ConfigB2.ini names it (port N is /dev/ttySN-1).
--device PATH on the command line wins over this key.
USB serial adapters are /dev/ttyUSB0 and up. For an emulator: "pty" makes a pseudo-terminal,
"pty:PATH" the same with a link at PATH to it, "tcp:HOST:PORT" connects to a serial server,
"listen:PORT" (127.0.0.1) or "listen:ADDRESS:PORT" waits for one handheld at a time.)"},
    {.id = SettingId::kBaud,
     .kind = SettingKind::kWhole,
     .section = "link",
     .key = "baud",
     .number = 9600,
     .low = 1,
     // Above every rate a serial port offers; larger numbers are typing errors.
     .high = 16'000'000,
     .unit = "of bits per second",
     .help = "bits per second, @RANGE@ (8N1 always); a rate the port refuses stops start-up",
     .comment =
         R"(The line's rate in bits per second, a whole number from @RANGE@; 8 data bits, no parity
and one stop bit are fixed. A rate the port does not offer stops start-up with a message.)"},
    {.id = SettingId::kShortcuts,
     .kind = SettingKind::kShortcutHosts,
     .section = "shortcuts",
     .help = "the host of each search shortcut; empty: the shortcut has none"},
    {.id = SettingId::kDownloaderTimeout,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "downloader_timeout",
     .number = 60,
     .low = 1,
     .high = kMaxLimitSeconds,
     .unit = kSeconds,
     .help = "seconds the whole fetch may take, every try and redirect included, @RANGE@",
     .comment =
         R"(How long the whole fetch may take, every try and redirect of the downloader included, before
the downloader is stopped and the request fails with a page: the longest a server can keep
the handheld waiting.)"},
    {.id = SettingId::kConverterTimeout,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "converter_timeout",
     .number = 60,
     .low = 1,
     .high = kMaxLimitSeconds,
     .unit = kSeconds,
     .help = "seconds the image converter may run, @RANGE@",
     .comment = R"(How long the image converter may run.)"},
    {.id = SettingId::kLineTimeout,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "line_timeout",
     .number = 30,
     .low = 1,
     .high = kMaxLimitSeconds,
     .unit = kSeconds,
     .help = "seconds an unfinished request line or \"1.9\" block waits after its last byte before "
             "it is abandoned, @RANGE@",
     .comment =
         R"(How long an unfinished request line or 1.9 request block may wait after its last byte; then
the request is abandoned and Lumaret listens again.)"},
    {.id = SettingId::kPromptTimeout,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "prompt_timeout",
     .number = 120,
     .low = 1,
     .high = kMaxLimitSeconds,
     .unit = kSeconds,
     .help = "seconds the prompt for an absolute URL (the \"a\" shortcut) waits for the operator "
             "before it counts as cancelled, @RANGE@",
     .comment =
         R"(How long the prompt for an absolute URL (the handheld's "a") waits for the operator; then it
counts as cancelled, as does a stop signal.)"},
    {.id = SettingId::kMaxBody,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "max_body",
     .number = std::int64_t{32} * 1024 * 1024,
     // From 1 KiB (smaller refuses every real page) to 1 GiB (a page's conversion holds a few
     // copies of it in memory).
     .low = 1024,
     .high = std::int64_t{1024} * 1024 * 1024,
     .unit = kBytes,
     .help = "the largest page body fetched, @RANGE@ bytes; see \"Limits, work files and signals\" "
             "in the README",
     .comment = R"(The largest page body fetched, in bytes, from @RANGE@ (default 32 MiB). The
downloader is stopped as soon as its response grows past it, the response is deleted, and the
handheld gets a page naming this limit.)"},
    {.id = SettingId::kArticleMax,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "article_max",
     .number = std::int64_t{8} * 1024 * 1024,
     .low = 1024,
     .high = std::int64_t{1024} * 1024 * 1024,
     .unit = kBytes,
     .help = "the largest page, @RANGE@ bytes, that lean and article modes rework; a larger one "
             "skips both, with a line in the log",
     .comment = R"(The largest page, in bytes, from @RANGE@ (default 8 MiB), that lean and article
modes rework; a larger one skips both, with a line in the log.)"},
    {.id = SettingId::kTreeMemory,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "tree_memory",
     .number = std::int64_t{256} * 1024 * 1024,
     .low = std::int64_t{16} * 1024 * 1024,
     .high = std::int64_t{16} * 1024 * 1024 * 1024,
     .unit = "of bytes",
     .help = "the memory, @RANGE@ bytes, that lean and article modes may take for one page, "
             "beyond the proxy's own; past it the page is sent in reading mode, with a line in "
             "the log. 256 MiB holds the tree of a page of `article_max`'s 8 MiB at the 20 times "
             "its size the parse may take, and keeps a request far below 512 MB",
     .comment = R"(The memory, in bytes, from @RANGE@ (default 256 MiB), that lean and article modes
may take for one page beyond the proxy's own: the page is parsed in a child process that
can take no more. Past it the page is sent in reading mode, with a line in the log.
256 MiB holds the tree of a page of article_max's 8 MiB at the 20 times its size the parse
may take, and keeps a request far below 512 MB.)"},
    {.id = SettingId::kTreeTime,
     .kind = SettingKind::kWhole,
     .section = "limits",
     .key = "tree_time",
     .number = 10,
     .low = 1,
     .high = kMaxLimitSeconds,
     .unit = kSeconds,
     .help = "seconds lean and article modes may take for one page, @RANGE@; past them the page "
             "is sent in reading mode, with a line in the log",
     .comment = R"(How long lean and article modes may take for one page; past it the page is sent
in reading mode, with a line in the log. Real pages take well under a second.)"},
    {.id = SettingId::kArguments,
     .kind = SettingKind::kWords,
     .section = "fetch",
     .key = "arguments",
     .text = "--tries=2 --timeout=20",
     .help = "extra downloader options, separated by blanks, placed before the `--` that precedes "
             "the URL",
     .comment =
         R"(Extra options for the downloader, separated by blanks (no quoting, no commas), placed before
the "--" that precedes the URL. With the default two, a server that cuts a page short or stops
answering costs at most two tries of 20 s instead of wget's twenty. An empty value passes no
extra options.)"},
    {.id = SettingId::kUserAgent,
     .kind = SettingKind::kText,
     .section = "fetch",
     .key = "user_agent",
     .sample = R"("Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0")",
     .help = "the user agent the downloader sends, blanks included; empty: the protocol's own "
             "(\"DozivuZir/1.9\" or \"ZazozuRIR/1.1\")",
     .comment =
         R"(The user agent the downloader names itself with, any text, blanks included (in double
quotes when it holds a ";" or a ","). Empty: the protocol's own agent. Many sites refuse an
agent they do not know, so this sample names a current desktop browser.)"},
    {.id = SettingId::kAcceptLanguage,
     .kind = SettingKind::kText,
     .section = "fetch",
     .key = "accept_language",
     .help = "the languages asked for, as an `Accept-Language` header (e.g. "
             "`\"sl,en;q=0.8\"`); empty: no such header",
     .comment =
         R"(The languages pages are asked for in, sent as the Accept-Language header, e.g.
"sl,en;q=0.8" (in double quotes, since it holds a "," and a ";"). Empty: no such header.)"},
    {.id = SettingId::kCookies,
     .kind = SettingKind::kChoice,
     .section = "fetch",
     .key = "cookies",
     .text = "off",
     .choices = {"on", "off"},
     .sample = "on",
     .help = "`on`: the cookies sites set are kept and sent back, in a file of the work folder "
             "readable by its owner alone; a new handheld and a new run start with none",
     .comment =
         R"(on: the cookies a site sets are kept and sent back with the next requests, as a browser
does (many sites ask for them before they show a page). They are kept in cookies.txt in the
work folder, readable by its owner alone, never in the log; every run of Lumaret and every new
handheld on a listen: or tcp: line starts with none. off: no cookie is kept or sent.)"},
    {.id = SettingId::kRefusals,
     .kind = SettingKind::kChoice,
     .section = "fetch",
     .key = "refusals",
     .text = "off",
     .choices = {"on", "off"},
     .sample = "on",
     .help =
         "`on`: a site's refusal of the proxy (a bot wall) becomes a short page that names it, "
         "with a Web Archive link; a page not found or a host not reached gets the link too (see "
         "\"Refusals\" in the README)",
     .comment =
         R"(on: a page that is a site's refusal of the proxy (a browser check, a CAPTCHA, "too many
requests") becomes a short page that says so, with a link to a Web Archive copy and one to try
the address again, and the log gets a REFUSED: line. A page not found (404, 410) or a host that
cannot be reached gets the archive link on its failure page. off: such answers are served or
fail as any other.)"},
    {.id = SettingId::kHome,
     .kind = SettingKind::kText,
     .section = "app",
     .key = "home",
     .text = "https://lumaret.invalid/",
     .help = "the web address in the banner's third line",
     .comment = R"(The web address shown in the third line of the banner.)"},
    {.id = SettingId::kLogFile,
     .kind = SettingKind::kText,
     .section = "app",
     .key = "log_file",
     .help = "a file every log line is appended to, as `2026-12-22T09:30:00.123+01:00 [N] line` "
             "(local time, N the request's number, 0 before the first), readable by its owner "
             "only (an existing file is set to 0600); relative to the settings file's folder. It "
             "must be a regular file of your own: a link, a pipe or another user's file gives one "
             "warning and no log file. Kept open in append mode, so logrotate's `copytruncate` "
             "works. What the window shows does not change. Neither the log file nor the console "
             "ever holds the proxy up: a line they do not take within @STALL@ ms is dropped, and "
             "\"WARNING: N log lines were dropped\" follows once they take lines again",
     .comment =
         R"(A file every log line is appended to, with its time and request number (relative to this
file's folder; readable by its owner only, mode 0600). It must be a regular file of the user's own,
reached without a link. Empty: none. copytruncate rotation works.)"},
    {.id = SettingId::kReading,
     .kind = SettingKind::kChoice,
     .section = "convert",
     .key = "reading",
     .text = "off",
     .choices = {"on", "off"},
     .sample = "on",
     .help = "`on`: reading mode (see \"Reading mode\" in the README)",
     .comment =
         R"(Reading mode. "on": every HTML and text page is decoded from its own encoding (a byte-order
mark, the server's charset, a <meta> declaration, else UTF-8 or Windows-1252), its character
references such as &eacute; are resolved, control characters dropped, and every character is
written as the handheld can show it: letters of the charset below as they are, c s z with caron
as cx sx zx, everything else spelled in Latin letters (curly quotes as ", Cyrillic and Greek in
Latin), "?" for what has no spelling. "off": pages go out as their bytes came, with only c s z with caron and
&nbsp; converted.)"},
    {.id = SettingId::kCharset,
     .kind = SettingKind::kChoice,
     .section = "convert",
     .key = "charset",
     .text = "windows-1250",
     .choices = {"windows-1250", "ascii"},
     .help = "what the handheld's font shows in reading mode: `windows-1250` or `ascii`",
     .comment =
         R"(What the handheld's font shows: windows-1250 (the default) or ascii (a font with nothing
beyond ASCII; the no-break space then becomes a space).)"},
    {.id = SettingId::kContinuation,
     .kind = SettingKind::kChoice,
     .section = "convert",
     .key = "continuation",
     .text = "off",
     .choices = {"on", "off"},
     .sample = "on",
     .help = "`on`: long text pages in parts (see \"Redirects and long pages in parts\" in the "
             "README); `off`: the first @PAGE@ characters, which in reading mode end with a note "
             "that the page was cut",
     .comment =
         R"(on: a text page longer than the handheld's @PAGE@ characters comes in parts of at most that
size, each ending in a link to the next part ("part 2 of 12") and, after the first, starting
with a link back. Lumaret serves the parts itself from the page it converted last, without
fetching it again. off: the handheld gets the first @PAGE@ characters only; in reading mode
they end with a note that the page was cut there.)"},
    {.id = SettingId::kLean,
     .kind = SettingKind::kChoice,
     .section = "convert",
     .key = "lean",
     .text = "off",
     .choices = {"on", "off"},
     .sample = "on",
     .help = "`on`: an HTML page is parsed and only what the handheld can show goes on (see "
             "\"Article and lean modes\" in the README); implies `reading=on`",
     .comment =
         R"(Lean mode. "on": an HTML page is parsed as a browser parses it and only what the handheld can
show goes on: scripts, styles, pictures drawn in the page, hidden parts, comments and all
attributes but links, form fields and the like are dropped, and a blank between two words
stays where a tag met it. Pages come out smaller and start sooner. Implies reading=on.
"off": the page's markup goes through the rules as it came.)"},
    {.id = SettingId::kArticle,
     .kind = SettingKind::kChoice,
     .section = "convert",
     .key = "article",
     .text = "off",
     .choices = {"on", "off"},
     .sample = "on",
     .help = "`on`: only the main content of an HTML page, under its title and byline, lean (see "
             "\"Article and lean modes\" in the README); implies `lean=on`",
     .comment =
         R"(Article mode. "on": only the main content of an HTML page is sent, under its title and byline,
lean; an index or a page of links (too little text in one place) is sent whole, lean. The log
says which ("ARTICLE: ..."). Implies lean=on.)"},
    {.id = SettingId::kShortLinks,
     .kind = SettingKind::kChoice,
     .section = "convert",
     .key = "short_links",
     .text = "off",
     .choices = {"on", "off"},
     .sample = "on",
     .help = "`on`: each link of a lean or article page goes as a token of at most 6 characters "
             "that Lumaret turns back into its address (see \"Short links\" in the README)",
     .comment =
         R"(Short links. "on": each link of a page in lean or article mode is sent as a token of at most
six characters ("~~1a") in place of its address, and Lumaret fetches the address a token stands
for. The link tables of the last 20 pages are kept: a handheld's bookmark of a token works only
while its page is kept. "off": links go as written.)"},
    {.id = SettingId::kBookmarks,
     .kind = SettingKind::kBookmarks,
     .section = "bookmarks",
     .help = "`NAME=URL` lines, shown as links on the start page `http://lumaret.invalid/`"},
};

struct SettingSection {
  std::string_view name;
  std::string_view comment;  // the sample file's comment below the [name] line; may be empty
};

inline constexpr SettingSection kSettingSections[] = {
    {"link", ""},
    {"shortcuts",
     R"(The host each search shortcut of the handheld goes to. An empty value means the shortcut has
no host: a request for it gets a page naming this key.)"},
    {"limits", R"(Time limits in whole seconds, from 1 to @LIMIT@.)"},
    {"fetch", ""},
    {"app", ""},
    {"convert", ""},
    {"bookmarks",
     R"(Links on Lumaret's start page (http://lumaret.invalid/, or the word "lumaret" at the ninth
character), one NAME=URL line each, shown in the order of their names; a URL that holds a ";"
or a "," goes in double quotes. For example:
Weather=http://example.org/weather?city=Ljubljana)"},
};

constexpr const SettingRow& SettingOf(SettingId id) {
  for (const SettingRow& row : kSettingRows) {
    if (row.id == id) return row;
  }
  throw "a setting without a row";  // at compile time: a missing row does not build
}

// A row's default as the file writes it.
inline std::string DefaultText(const SettingRow& row) {
  return row.kind == SettingKind::kWhole ? std::to_string(row.number) : std::string(row.text);
}

// The defaults the subsystems start from; a time limit converts to milliseconds where it is held.
inline constexpr std::int32_t kDefaultBaud =
    static_cast<std::int32_t>(SettingOf(SettingId::kBaud).number);
inline constexpr std::chrono::seconds kDefaultDownloaderTimeout{
    SettingOf(SettingId::kDownloaderTimeout).number};
inline constexpr std::chrono::seconds kDefaultConverterTimeout{
    SettingOf(SettingId::kConverterTimeout).number};
inline constexpr std::chrono::seconds kDefaultLineTimeout{
    SettingOf(SettingId::kLineTimeout).number};
inline constexpr std::chrono::seconds kDefaultPromptTimeout{
    SettingOf(SettingId::kPromptTimeout).number};
inline constexpr auto kDefaultMaxBody =
    static_cast<std::uintmax_t>(SettingOf(SettingId::kMaxBody).number);
inline constexpr std::string_view kDefaultHome = SettingOf(SettingId::kHome).text;
inline constexpr auto kDefaultArticleMax =
    static_cast<std::size_t>(SettingOf(SettingId::kArticleMax).number);
inline constexpr auto kDefaultTreeMemory =
    static_cast<std::uintmax_t>(SettingOf(SettingId::kTreeMemory).number);
inline constexpr std::chrono::seconds kDefaultTreeTime{SettingOf(SettingId::kTreeTime).number};

}  // namespace lumaret
