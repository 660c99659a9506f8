// lumaret-probe: plays the handheld. Sends one request line, reads the answer until the end
// byte, tells on stderr what came (one line per frame) and writes the document to stdout or a
// file. It takes the proxy's device forms, so it can be the far end of each. No event loop, the
// system's calls (Linux's, as the proxy's lines): a serial device in raw mode at 9600 bit/s,
// 8N1, no flow control; a TCP socket as it is.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/places.h"
#include "common/version.h"
#include "link/frame.h"
#include "link/line_device.h"
#include "link/pty.h"
#include "link/tty.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kExitOk = 0;
constexpr int kExitNoEnd = 1;  // timeout, line closed or I/O error
constexpr int kExitUsage = 2;
constexpr int kExitMalformed = 3;

// Under "1.1" a 4 inside a picture looks like the end byte; the real end is a 4 after which
// nothing comes for longer than the proxy's largest pause between pieces (0.75 s), with margin.
constexpr auto kSettle = 1500ms;

constexpr const char* kUsage =
    "Usage: lumaret-probe (--device DEVICE | --pty) [OPTION]... [--] REQUEST-LINE\n"
    "Plays the handheld on a serial line: sends REQUEST-LINE and CR (under 1.9 then\n"
    "the EOT line, byte 4 and CR), reads the answer until the end byte 4, prints each\n"
    "frame on stderr and writes the document to stdout or FILE.\n"
    "\n"
    "      --word WORD      a shortcut: REQUEST-LINE is its argument (at most 7\n"
    "                       characters, or empty), padded with spaces so that WORD\n"
    "                       stands at the ninth character, where the proxy reads it\n"
    "      --device DEVICE  the line, in the proxy's forms: PATH, a serial port or\n"
    "                       pseudo-terminal (9600 8N1); pty or pty:PATH, make a\n"
    "                       pseudo-terminal (and a link to it at PATH), print\n"
    "                       \"PTY <path>\" and wait; tcp:HOST:PORT, connect to a proxy\n"
    "                       that listens; listen:[ADDRESS:]PORT, print \"LISTEN\n"
    "                       <address:port>\" and wait for a proxy to connect\n"
    "      --pty            the same as --device pty\n"
    "      --protocol P     1.9 (default): frames and status messages; 1.1: bare\n"
    "      --timeout S      seconds allowed for the whole answer (default 180)\n"
    "  -o FILE              write the document to FILE instead of stdout\n"
    "  -h, --help           print this help and exit\n"
    "      --version        print the version and exit\n"
    "\n"
    "Under 1.1 a document may hold the byte 4, so the end is a 4 followed by 1.5 s\n"
    "of silence (longer than the proxy's largest pause between pieces, 0.75 s).\n"
    "The proxy reads the address from the ninth character: a REQUEST-LINE that\n"
    "begins with http:// or https:// gets a warning.\n"
    "With pty, tcp: and listen: the proxy has up to the timeout to come.\n"
    "On stderr under 1.9: \"status N\", \"content TYPE WxH\", \"data N\" for each\n"
    "frame, then \"end\"; under both protocols finally \"document N bytes\".\n"
    "Exit status: 0 the end byte came; 1 it did not come within the timeout, or the\n"
    "line closed or failed; 2 wrong usage; 3 a malformed frame.\n";

struct Options {
  std::string device;
  bool makePty = false;
  lumaret::LineDevice line;
  bool protocol19 = true;
  std::chrono::milliseconds timeout = 180s;
  std::string output;
  std::optional<std::string> request;
  std::optional<std::string> word;
};

// The proxy reads the URL text, and so a shortcut word, from the request line's ninth character;
// the line's first word before it is the shortcut's argument.
constexpr std::size_t kUrlTextStart = 8;

void Say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

int UsageError(const std::string& why) {
  Say("lumaret-probe: " + why);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

std::optional<Options> ParseArguments(int argc, char** argv, int& exitCode) {
  Options options;
  exitCode = kExitOk;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return std::nullopt;
    }
    if (arg == "--version") {
      std::fputs(lumaret::VersionLine("lumaret-probe").c_str(), stdout);
      return std::nullopt;
    }
    if (arg == "--device") {
      const char* v = value();
      if (!v) return exitCode = UsageError("--device needs a path"), std::nullopt;
      options.device = v;
    } else if (arg == "--pty") {
      options.makePty = true;
    } else if (arg == "--protocol") {
      const char* v = value();
      if (!v || (std::string_view(v) != "1.1" && std::string_view(v) != "1.9")) {
        return exitCode = UsageError("--protocol is 1.1 or 1.9"), std::nullopt;
      }
      options.protocol19 = std::string_view(v) == "1.9";
    } else if (arg == "--timeout") {
      const char* v = value();
      char* end = nullptr;
      const double seconds = v ? std::strtod(v, &end) : 0;
      if (!v || *end != '\0' || !(seconds > 0) || seconds > 1e6) {
        return exitCode = UsageError("--timeout needs a number of seconds"), std::nullopt;
      }
      options.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    } else if (arg == "--word") {
      const char* v = value();
      if (!v || *v == '\0' || std::string_view(v).find(' ') != std::string_view::npos)
        return exitCode = UsageError("--word needs a shortcut word"), std::nullopt;
      options.word = v;
    } else if (arg == "-o") {
      const char* v = value();
      if (!v) return exitCode = UsageError("-o needs a file name"), std::nullopt;
      options.output = v;
    } else if (arg == "--" && i + 1 < argc && !options.request) {
      options.request = std::string(argv[++i]);
    } else if (arg.size() > 1 && arg[0] == '-' && !options.request) {
      return exitCode = UsageError("unknown option " + std::string(arg)), std::nullopt;
    } else if (!options.request) {
      options.request = std::string(arg);
    } else {
      return exitCode = UsageError("one request line only"), std::nullopt;
    }
  }
  if (options.makePty == !options.device.empty()) {
    return exitCode = UsageError("give either --device DEVICE or --pty"), std::nullopt;
  }
  if (options.makePty) options.device = lumaret::kPtyDevice;
  auto line = lumaret::ParseLineDevice(options.device);
  if (!line) return exitCode = UsageError(line.error()), std::nullopt;
  options.line = *line;
  // A link it replaces may be a proxy's line, whose lock is where the proxy's start-up put it.
  options.line.lockFolder = lumaret::LineLockFolder(lumaret::PlacesFromEnvironment());
  if (!options.request) return exitCode = UsageError("no request line"), std::nullopt;
  // The proxy would see the line from its ninth character: "http://host/" loses "http://h".
  if (!options.word) {
    const std::string& request = *options.request;
    for (const std::string_view scheme : {"http://", "https://"}) {
      if (request.size() >= scheme.size() &&
          std::equal(scheme.begin(), scheme.end(), request.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
          })) {
        Say("lumaret-probe: warning: the request line begins with " + std::string(scheme) +
            ", but the proxy reads the address from the ninth character and will not see \"" +
            request.substr(0, kUrlTextStart) +
            "\"; put eight characters before it, e.g. \"GET "
            "URL \"");
        break;
      }
    }
  }
  if (options.word) {
    std::string& argument = *options.request;
    if (argument.size() >= kUrlTextStart || argument.find(' ') != std::string::npos) {
      return exitCode = UsageError("with --word, the argument is one word of at most " +
                                   std::to_string(kUrlTextStart - 1) + " characters: \"" +
                                   argument + "\" does not leave the ninth character to the word"),
             std::nullopt;
    }
    argument.resize(kUrlTextStart, ' ');
    argument += *options.word;
  }
  return options;
}

// Printable ASCII and line ends: a "1.1" document where a "1.9" frame header was expected.
bool LooksLikeText(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n';
  });
}

std::string Hex(std::string_view bytes) {
  std::string text;
  char cell[4];
  for (unsigned char c : bytes) {
    std::snprintf(cell, sizeof cell, "%s%02X", text.empty() ? "" : " ", c);
    text += cell;
  }
  return text;
}

int Word(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) * 256 + static_cast<unsigned char>(bytes[at + 1]);
}

// One end of the line, read through a small buffer, every read against a deadline.
class Line {
 public:
  enum class Read { kByte, kTimeout, kClosed };

  explicit Line(int fd) : m_fd(fd) {}

  bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else if (!(n < 0 && errno == EINTR)) {
        return false;
      }
    }
    ::tcdrain(m_fd);
    return true;
  }

  Read Next(Clock::time_point deadline, unsigned char& byte) {
    while (m_at == m_buffer.size()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return Read::kTimeout;
      pollfd p{m_fd, POLLIN, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
      if (rc < 0 && errno != EINTR) return Read::kClosed;
      if (rc <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
      if (n > 0) {
        m_buffer.assign(chunk, static_cast<std::size_t>(n));
        m_at = 0;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        return Read::kClosed;  // a hang-up of the other side reads as 0 or EIO
      }
    }
    byte = static_cast<unsigned char>(m_buffer[m_at++]);
    return Read::kByte;
  }

  // Reads exactly count bytes; false if they do not come.
  bool NextBytes(std::size_t count, Clock::time_point deadline, std::string& into, Read& why) {
    unsigned char byte = 0;
    for (std::size_t i = 0; i < count; ++i) {
      why = Next(deadline, byte);
      if (why != Read::kByte) return false;
      into += static_cast<char>(byte);
    }
    return true;
  }

 private:
  int m_fd;
  std::string m_buffer;
  std::size_t m_at = 0;
};

int NoEnd(Line::Read why, const Options& options) {
  if (why == Line::Read::kClosed) {
    Say("lumaret-probe: the line closed before the end byte");
  } else {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g",
                  static_cast<double>(options.timeout.count()) / 1000.0);
    Say("lumaret-probe: no end byte within " + std::string(seconds) + " s");
  }
  return kExitNoEnd;
}

int ReceiveFrames(Line& line, const Options& options, Clock::time_point deadline,
                  std::string& document) {
  for (;;) {
    unsigned char first = 0;
    Line::Read why = line.Next(deadline, first);
    if (why != Line::Read::kByte) return NoEnd(why, options);
    if (first == static_cast<unsigned char>(lumaret::kEndOfDocument)) {
      Say("end");
      return kExitOk;
    }
    std::string header(1, static_cast<char>(first));
    if (!line.NextBytes(lumaret::kFrameHeaderSize - 1, deadline, header, why)) {
      return NoEnd(why, options);
    }
    const int type = Word(header, 0);
    const int addInfo = Word(header, 2);
    const std::uint32_t length = static_cast<std::uint32_t>(Word(header, 4)) << 16 |
                                 static_cast<std::uint32_t>(Word(header, 6));
    if (type == lumaret::kStatusFrame && length == 0) {
      Say("status " + std::to_string(addInfo));
    } else if (type == lumaret::kContentFrame && addInfo == lumaret::kContentAddInfo &&
               length == lumaret::kContentBlockSize) {
      std::string block;
      if (!line.NextBytes(length, deadline, block, why)) return NoEnd(why, options);
      Say("content " + block.substr(4) + " " + std::to_string(Word(block, 0)) + "x" +
          std::to_string(Word(block, 2)));
    } else if (type == lumaret::kDataFrame && addInfo == 0 && length <= lumaret::kPieceSize) {
      if (!line.NextBytes(length, deadline, document, why)) return NoEnd(why, options);
      Say("data " + std::to_string(length));
    } else {
      Say("lumaret-probe: malformed frame header: " + Hex(header) +
          (LooksLikeText(header) ? "; the proxy may be speaking protocol 1.1; try --protocol 1.1"
                                 : ""));
      return kExitMalformed;
    }
  }
}

int ReceiveBare(Line& line, const Options& options, Clock::time_point deadline,
                std::string& document) {
  const auto kEnd = static_cast<unsigned char>(lumaret::kEndOfDocument);
  unsigned char byte = 0;
  Line::Read why = line.Next(deadline, byte);
  for (;;) {
    if (why != Line::Read::kByte) return NoEnd(why, options);
    if (byte != kEnd) {
      document += static_cast<char>(byte);
      why = line.Next(deadline, byte);
      continue;
    }
    unsigned char after = 0;
    const Line::Read next = line.Next(Clock::now() + kSettle, after);
    if (next == Line::Read::kTimeout) {
      Say("end");
      return kExitOk;
    }
    document += static_cast<char>(kEnd);  // a 4 inside the document
    why = next;
    byte = after;
  }
}

bool WriteDocument(const Options& options, const std::string& document) {
  std::FILE* out = options.output.empty() ? stdout : std::fopen(options.output.c_str(), "wb");
  if (!out) {
    Say("lumaret-probe: cannot write " + options.output + ": " + std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(document.data(), 1, document.size(), out) == document.size();
  // On a terminal the shell's prompt must not follow the document on its last line; a file or
  // a pipe gets the document's bytes alone.
  if (ok && out == stdout && ::isatty(STDOUT_FILENO) != 0 && !document.empty() &&
      document.back() != '\n')
    ok = std::fputc('\n', out) != EOF;
  const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!ok || !closed)
    Say("lumaret-probe: cannot write the document: " + std::string(std::strerror(errno)));
  return ok && closed;
}

// Makes a pseudo-terminal (and the link to it) and waits until the proxy opens its far side.
struct MadePty {
  std::unique_ptr<lumaret::PseudoTerminal> pty;
  std::string link;
  ~MadePty() {
    if (pty && !link.empty()) lumaret::RemoveDeviceLink(link, pty->FarSidePath());
  }
};

int AttachPty(const Options& options, Clock::time_point start, MadePty& made) {
  auto pty = lumaret::PseudoTerminal::Open(lumaret::PseudoTerminal::FarSide::kLeftToOthers);
  if (!pty) {
    Say("lumaret-probe: " + pty.error());
    return -1;
  }
  made.pty = std::move(*pty);
  if (!options.line.path.empty()) {
    if (const auto linked = lumaret::MakeDeviceLink(options.line.path, made.pty->FarSidePath(),
                                                    options.line.lockFolder);
        !linked) {
      Say("lumaret-probe: " + linked.error());
      return -1;
    }
    made.link = options.line.path;
  }
  Say("PTY " + made.pty->FarSidePath());
  while (!made.pty->FarSideAttached()) {
    if (Clock::now() - start > options.timeout) {
      Say("lumaret-probe: nobody opened " + made.pty->FarSidePath());
      return -1;
    }
    ::poll(nullptr, 0, 20);
  }
  Say("attached");
  return made.pty->MasterFd();
}

int OpenDevice(const Options& options) {
  const int fd = ::open(options.line.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 || !lumaret::SetRawLine(fd).ok()) {
    Say("lumaret-probe: cannot open " + options.line.path + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Whatever the line held from before is not the answer to this request.
  ::tcflush(fd, TCIFLUSH);
  return fd;
}

std::string ErrnoText() { return std::strerror(errno); }

// Connects, trying again until the timeout, since the proxy may still be starting.
int ConnectTcp(const Options& options, Clock::time_point start) {
  const std::string port = std::to_string(options.line.port);
  std::string why;
  while (Clock::now() - start <= options.timeout) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(options.line.host.c_str(), port.c_str(), &hints, &found);
        rc != 0) {
      Say("lumaret-probe: cannot find " + options.line.host + ": " + ::gai_strerror(rc));
      return -1;
    }
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
      const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
      if (fd < 0) continue;
      if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
        ::freeaddrinfo(found);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        Say("connected");
        return fd;
      }
      why = ErrnoText();
      ::close(fd);
    }
    ::freeaddrinfo(found);
    ::poll(nullptr, 0, 100);
  }
  Say("lumaret-probe: cannot connect to " + options.line.host + ":" + port + ": " + why);
  return -1;
}

// Listens, tells where, and waits for the proxy to connect.
int AcceptTcp(const Options& options, Clock::time_point start) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(options.line.port);
  if (const int rc = ::getaddrinfo(options.line.host.c_str(), port.c_str(), &hints, &found);
      rc != 0) {
    Say("lumaret-probe: cannot listen on " + options.line.host + ": " + ::gai_strerror(rc));
    return -1;
  }
  const int server = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  const int yes = 1;
  if (server >= 0) ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const bool listening = server >= 0 && ::bind(server, found->ai_addr, found->ai_addrlen) == 0 &&
                         ::listen(server, 1) == 0;
  ::freeaddrinfo(found);
  if (!listening) {
    Say("lumaret-probe: cannot listen on " + options.line.host + ":" + port + ": " + ErrnoText());
    if (server >= 0) ::close(server);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&bound), &size);
  const int boundPort =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  Say("LISTEN " + options.line.host + ":" + std::to_string(boundPort));
  int fd = -1;
  while (fd < 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(options.timeout - (Clock::now() - start));
    pollfd p{server, POLLIN, 0};
    if (left <= 0ms ||
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000))) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p.revents & POLLIN) fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  }
  ::close(server);
  if (fd < 0) {
    Say("lumaret-probe: nobody connected to port " + std::to_string(boundPort));
    return -1;
  }
  Say("attached");
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = kExitOk;
  const std::optional<Options> options = ParseArguments(argc, argv, exitCode);
  if (!options) return exitCode;

  const auto start = Clock::now();
  MadePty made;
  int fd = -1;
  switch (options->line.kind) {
    case lumaret::LineDevice::Kind::kPty:
      fd = AttachPty(*options, start, made);
      break;
    case lumaret::LineDevice::Kind::kPath:
      fd = OpenDevice(*options);
      break;
    case lumaret::LineDevice::Kind::kTcp:
      fd = ConnectTcp(*options, start);
      break;
    case lumaret::LineDevice::Kind::kListen:
      fd = AcceptTcp(*options, start);
      break;
  }
  if (fd < 0) return kExitNoEnd;

  Line line(fd);
  std::string request = *options->request + "\r";
  if (options->protocol19) request += std::string(1, lumaret::kEndOfDocument) + "\r";
  if (!line.WriteAll(request)) {
    Say("lumaret-probe: cannot send the request: " + ErrnoText());
    return kExitNoEnd;
  }

  std::string document;
  const auto deadline = Clock::now() + options->timeout;
  const int received = options->protocol19 ? ReceiveFrames(line, *options, deadline, document)
                                           : ReceiveBare(line, *options, deadline, document);
  Say("document " + std::to_string(document.size()) + " bytes");
  if (!WriteDocument(*options, document) && received == kExitOk) return kExitNoEnd;
  if (!made.pty) ::close(fd);
  return received;
}
