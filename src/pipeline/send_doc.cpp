#include "pipeline/send_doc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "common/credentials.h"
#include "convert/limits.h"
#include "convert/pages/base_href.h"
#include "convert/text/html_escape.h"
#include "convert/text/reading.h"
#include "pipeline/conversion.h"

namespace lumaret {
namespace {

// Tells the handheld what a conversion announces (its notes go to the log) and remembers it, so
// that a failure page sent after a failed conversion repeats neither the content frame nor the
// status "converting".
class TrackingAnnouncer : public ContentAnnouncer {
 public:
  TrackingAnnouncer(Framer& framer, bool& contentFrameSent, bool& convertingSent,
                    OperatorLog* log = nullptr)
      : m_framer(framer),
        m_contentFrameSent(contentFrameSent),
        m_convertingSent(convertingSent),
        m_log(log) {}

  void SendConverting() override {
    m_convertingSent = true;
    m_framer.SendStatus(kStatusConverting);
  }

  void SendContentFrame(std::int16_t width, std::int16_t height, std::string_view Type) override {
    m_contentFrameSent = true;
    m_framer.SendContentFrame(width, height, Type);
  }

  void Notice(std::string_view line) override {
    if (m_log != nullptr) m_log->AppendToLog(line);
  }

 private:
  Framer& m_framer;
  bool& m_contentFrameSent;
  bool& m_convertingSent;
  OperatorLog* m_log;
};

constexpr std::string_view kFailurePageCharset = "windows-1250";
constexpr std::string_view kLoginWithoutScheme =
    "the request is not a URL: it has a name and password but no scheme (such as http://) before "
    "them";

// Where a local path may begin and end in a message: blanks, brackets, colons and the quotes of
// ASCII and Windows-1250 (as wget's decoded quotes are).
bool OpensPath(char c) {
  return c == ' ' || c == '(' || c == '"' || c == '\'' || c == '`' || c == '\x84' || c == '\x91' ||
         c == '\x93';
}
bool EndsPath(char c) {
  return c == ' ' || c == ')' || c == ':' || c == '"' || c == '\'' || c == '\x92' || c == '\x93' ||
         c == '\x94';
}

// Each local path (a "/" that begins a word, up to where the word ends) becomes the name of the
// file or folder it leads to: the proxy's folders are of no use to the handheld.
std::string WithoutLocalPaths(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '/' || (i > 0 && !OpensPath(text[i - 1]))) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !EndsPath(text[end])) ++end;
    std::string_view path = text.substr(i, end - i);
    const bool folder = path.size() > 1 && path.back() == '/';
    if (folder) path.remove_suffix(1);
    out += path.substr(path.rfind('/') + 1);
    if (folder) out += '/';
    i = end;
  }
  return out;
}

}  // namespace

void EndWithNote(std::string& page, std::string_view note) {
  const std::size_t room = kMaxTextDocument - std::min(note.size(), kMaxTextDocument);
  if (page.size() > room) page.resize(room);
  page.append(note.substr(0, kMaxTextDocument - page.size()));
}

std::string SizePercentage(std::int64_t After, std::int64_t Before,
                           std::string_view decimalSeparator) {
  if (Before == 0) return "n/a";
  const double percentage = static_cast<double>(After) / static_cast<double>(Before) * 100.0;
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, percentage, std::chars_format::general, 15);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (const auto point = text.find('.'); point != std::string::npos) {
    text.replace(point, 1, decimalSeparator);
  }
  return text + "%";
}

std::string FailurePage(std::string_view reason, std::string_view url, bool archiveLink) {
  std::string page = "<title>Not served</title><b>The page could not be served.</b><p>";
  AppendQuotedText(page, WithoutLocalPaths(reason));
  if (!url.empty()) {
    page += "<p>URL: ";
    AppendQuotedText(page, url);
    if (archiveLink) page += ArchiveLink(url);
  }
  if (page.size() > kMaxTextDocument) page.resize(kMaxTextDocument);
  return page;
}

Pipeline::Pipeline(Framer& framer, SerialLine& line, OperatorLog& log, UrlResolver& resolver,
                   ProcessRunner& runner, Clock& clock, PipelineSettings settings)
    : m_framer(framer),
      m_line(line),
      m_log(log),
      m_resolver(resolver),
      m_runner(runner),
      m_clock(clock),
      m_settings(std::move(settings)) {}

float Pipeline::CalcPause(std::int32_t Length) {
  return static_cast<float>(static_cast<double>(Length) / static_cast<double>(kMaxTextDocument) *
                                kPauseSecondsPerMaxDocument +
                            kPauseBaseSeconds);
}

void Pipeline::Sleep(float Dur) {
  const auto deadline =
      m_clock.Now() + std::chrono::ceil<Clock::Duration>(std::chrono::duration<double>(Dur));
  for (auto now = m_clock.Now(); now < deadline; now = m_clock.Now()) {
    m_clock.SleepFor(deadline - now);
  }
}

bool Pipeline::BeginRequest() {
  m_doc.Doc().clear();
  m_contentType.clear();
  m_charset.clear();
  m_sizeBefore = 0;
  m_contentFrameSent = false;
  m_convertingSent = false;
  if (m_line.Handheld() != m_handheld) {
    m_handheld = m_line.Handheld();
    if (Status forgotten = ForgetHandheld(); !forgotten) {
      Fail(forgotten.error(), {});
      return false;
    }
  }
  return true;
}

void Pipeline::SendRefusal(std::string_view reason) {
  if (!BeginRequest()) return;
  Fail(std::string(reason), {});
}

void Pipeline::SendDoc(std::string_view Request, std::int16_t& ParPos) {
  if (!BeginRequest()) return;
  if (m_settings.continuation) {
    if (const std::optional<PartRequest> part = ParsePartRequest(UrlText(Request))) {
      ServePart(*part);
      return;
    }
  }

  // "name:password@host/" without its scheme is no URL (the downloader would take the name for
  // the host): refused before anything is resolved or fetched.
  if (const std::string_view text = UrlText(Request); IsLoginWithoutScheme(text)) {
    Fail(std::string(kLoginWithoutScheme), MaskPasswords(text));
    return;
  }
  Result<std::string> url = std::string();
  if (m_settings.shortLinks) {
    if (TokenLookup link = m_shortLinks.Find(UrlText(Request)); link.token) {
      if (link.address.empty()) {
        RefuseToken();
        return;
      }
      // As a link resolved against the base: the page it leads to is the current one.
      m_resolver.SetCurrentURL(link.address);
      m_resolver.SetBase({});
      url = std::move(link.address);
    }
  }
  if (url->empty()) url = m_resolver.Resolve(Request, ParPos);
  if (!url) {
    const bool hasUrlText = Request.size() > kUrlTextStart;
    Fail(url.error(), hasUrlText ? Request.substr(kUrlTextStart) : std::string_view());
    return;
  }
  m_log.AppendToLog("ABSOLUTE URL: " + *url);
  if (const std::optional<std::string_view> own = OwnPath(*url)) {
    ServeOwnPage(*url, *own);
    return;
  }
  m_framer.SendStatus(kStatusFetching);

  auto fetched = Fetch(m_settings.fetch, *url, m_runner, m_log);
  if (!fetched) {
    FailFetch(fetched.failure(), *url);
    return;
  }
  m_contentType = std::move(fetched->ContentType);
  m_charset = std::move(fetched->charset);
  m_sizeBefore = fetched->SizeBefore;
  m_doc.Doc() = std::move(fetched->body);
  // The page's relative links belong to where it really came from.
  if (!fetched->finalUrl.empty()) m_resolver.SetCurrentURL(std::move(fetched->finalUrl));
  const std::string pageUrl = m_resolver.CurrentURL();
  if (m_settings.refusals) {
    if (const std::optional<Refusal> refusal = RecogniseRefusal(
            {fetched->httpStatus, fetched->retryAfter, m_contentType, m_doc.Doc()})) {
      Refuse(*refusal, fetched->httpStatus, pageUrl);
      return;
    }
  }
  const ConversionKind kind = ChooseConversion(m_contentType);
  std::optional<std::string> baseHref;
  if (kind == ConversionKind::kHtml) baseHref = FindBaseHref(m_doc.Doc());
  const TextCut cut = m_settings.continuation ? TextCut::kWhole : TextCut::kToLimit;
  const bool notesTheCut =
      cut == TextCut::kToLimit && NotesTheCut(kind, m_settings.reading, m_settings.pageModes);
  const std::string incompleteNote = std::move(fetched->incompleteNote);

  if (Stopping()) {
    EndForStop();
    return;
  }
  TrackingAnnouncer announcer(m_framer, m_contentFrameSent, m_convertingSent, &m_log);
  if (Status converted = ConvertByType(m_doc, announcer, m_runner, m_contentType, pageUrl,
                                       m_settings.picture, m_settings.reading, m_charset,
                                       notesTheCut ? TextCut::kWhole : cut, m_settings.pageModes);
      !converted || Stopping()) {
    if (Stopping()) {
      EndForStop();
      return;
    }
    Fail(converted.error(), pageUrl);
    return;
  }
  if (baseHref) {
    if (std::optional<std::string> base = DocumentBase(pageUrl, *baseHref)) {
      m_resolver.SetBase(std::move(*base));
    }
  }
  if (m_settings.shortLinks && kind == ConversionKind::kHtml && m_settings.pageModes.any())
    m_doc.Doc() = m_shortLinks.Shorten(m_doc.Doc(), m_resolver.Base());
  if (notesTheCut) {
    CutWithNote(m_doc.Doc(), incompleteNote);
  } else if (!incompleteNote.empty() && kind != ConversionKind::kPicture) {
    // A page kept whole goes out in parts: its last part ends with the note.
    if (cut == TextCut::kWhole) {
      m_doc.Doc() += incompleteNote;
    } else {
      EndWithNote(m_doc.Doc(), incompleteNote);
    }
  }
  // Under "1.1" nothing frames the document, so a byte 4 inside a page would end it early for
  // the handheld. A picture's bytes are the picture and stay.
  if (!m_framer.Protocol19() && kind != ConversionKind::kPicture) {
    std::erase(m_doc.Doc(), kEndOfDocument);
  }
  m_served.Add(pageUrl);
  if (cut == TextCut::kWhole && kind != ConversionKind::kPicture) {
    const std::string base = m_resolver.Base() == pageUrl ? std::string() : m_resolver.Base();
    m_kept.emplace(
        KeptPage{PartedPage(std::move(m_doc.Doc()), pageUrl), pageUrl, base, m_sizeBefore});
    m_doc.Doc() = m_kept->page.Part(1);
    if (m_kept->page.Count() > 1) {
      m_log.AppendToLog("PART: 1 of " + std::to_string(m_kept->page.Count()) + ": " + pageUrl);
    }
  }
  Deliver();
}

void Pipeline::ServePart(const PartRequest& request) {
  const PartedPage* kept = m_kept ? &m_kept->page : nullptr;
  m_framer.SendStatus(kStatusFetching);
  TrackingAnnouncer announcer(m_framer, m_contentFrameSent, m_convertingSent, &m_log);
  announcer.SendContentFrame(0, 0, kHtmlType);
  announcer.SendConverting();
  if (const std::string refusal = PartRefusal(request, kept); !refusal.empty()) {
    m_log.AppendToLog("ERROR: " + refusal);
    m_doc.Doc() = PartRefusalPage(request, kept);
    Deliver();
    return;
  }
  // The page's relative links work from every part: the next request resolves against it.
  m_resolver.SetCurrentURL(m_kept->url);
  m_resolver.SetBase(m_kept->base);
  m_sizeBefore = m_kept->sizeBefore;
  m_log.AppendToLog("PART: " + std::to_string(request.number) + " of " +
                    std::to_string(kept->Count()) + ": " + m_kept->url);
  m_doc.Doc() = kept->Part(request.number);
  Deliver();
}

Status Pipeline::ForgetHandheld() {
  m_kept.reset();
  m_shortLinks.Clear();
  m_resolver.SetCurrentURL({});
  m_resolver.SetBase({});
  m_served.Clear();
  // A handheld never gets the cookies of the one before it, nor of an earlier run.
  if (m_settings.fetch.cookies) return ForgetCookies(m_settings.fetch);
  return Status::Ok();
}

void Pipeline::ServeOwnPage(const std::string& url, std::string_view path) {
  if (path.starts_with("/part/")) {
    if (const std::optional<PartRequest> part = ParsePartRequest(url)) {
      ServePart(*part);
      return;
    }
  }
  m_framer.SendStatus(kStatusFetching);
  const bool start = path.empty() || path == "/" || path.starts_with("/?") ||
                     path.starts_with("/#") || path.starts_with("?") || path.starts_with("#");
  m_doc.Doc() =
      start ? StartPage(m_resolver.Searches(), m_settings.bookmarks, m_served) : NoOwnPage(url);
  // Lumaret's own words are Windows-1250, and the page goes on as a fetched one would.
  m_contentType = std::string(kHtmlType);
  m_charset = std::string(kFailurePageCharset);
  m_sizeBefore = static_cast<std::int32_t>(m_doc.Doc().size());
  m_log.AppendToLog("SIZE BEFORE: " + std::to_string(m_sizeBefore));
  TrackingAnnouncer announcer(m_framer, m_contentFrameSent, m_convertingSent, &m_log);
  if (Status converted =
          ConvertByType(m_doc, announcer, m_runner, m_contentType, url, m_settings.picture,
                        m_settings.reading, m_charset, TextCut::kToLimit, m_settings.pageModes);
      !converted) {
    Fail(converted.error(), url);
    return;
  }
  if (!m_framer.Protocol19()) std::erase(m_doc.Doc(), kEndOfDocument);
  Deliver();
}

void Pipeline::FailFetch(const FetchFailure& failure, const std::string& url) {
  const int status = failure.errorAnswer ? failure.errorAnswer->httpStatus : 0;
  if (m_settings.refusals && failure.errorAnswer) {
    const FetchedBody& answer = *failure.errorAnswer;
    if (const std::optional<Refusal> refusal = RecogniseRefusal(
            {answer.httpStatus, answer.retryAfter, answer.ContentType, answer.body})) {
      m_sizeBefore = answer.SizeBefore;
      Refuse(*refusal, status, url);
      return;
    }
  }
  constexpr int kNotFound = 404;
  constexpr int kGone = 410;
  Fail(failure.message, url,
       m_settings.refusals && (failure.unreachable || status == kNotFound || status == kGone));
}

void Pipeline::Refuse(const Refusal& refusal, int status, const std::string& url) {
  m_log.AppendToLog("REFUSED: " + url + ": " + refusal.reason + " (" + std::string(refusal.sign) +
                    (status != 0 ? ", HTTP " + std::to_string(status) : std::string()) + ")");
  if (Stopping()) {
    EndForStop();
    return;
  }
  // Reading mode may spell a character in more than one; the page still fits its limit.
  for (int shrink = 0;; ++shrink) {
    m_doc.Doc() = RefusalPage(refusal, url, shrink);
    if (m_settings.reading.on) {
      static_cast<void>(MakeReadable(m_doc, kFailurePageCharset, m_settings.reading.charset));
    }
    if (m_doc.Doc().size() + 1 < kRefusalPageLimit || shrink >= kRefusalPageParts) break;
  }
  TrackingAnnouncer announcer(m_framer, m_contentFrameSent, m_convertingSent, &m_log);
  if (!m_contentFrameSent) announcer.SendContentFrame(0, 0, kHtmlType);
  if (!m_convertingSent) announcer.SendConverting();
  Deliver();
}

void Pipeline::RefuseToken() {
  m_framer.SendStatus(kStatusFetching);
  TrackingAnnouncer announcer(m_framer, m_contentFrameSent, m_convertingSent, &m_log);
  announcer.SendContentFrame(0, 0, kHtmlType);
  announcer.SendConverting();
  m_log.AppendToLog("ERROR: the link asked for belongs to a page no longer kept");
  std::string page =
      "<title>Link not kept</title><b>That link belongs to a page that is no longer kept.</b>";
  // Lumaret's own start page lists the pages served, whose links are kept again when followed.
  page += "<p><a href=\"";
  AppendHtmlEscaped(page, m_settings.home.empty() ? kOwnPagesUrl : m_settings.home, '"');
  page += "\">The start page</a>";
  if (m_kept) page += "<p><a href=\"" + m_kept->page.PartUrl(1) + "\">The last page</a>";
  m_doc.Doc() = std::move(page);
  Deliver();
}

void Pipeline::Fail(const std::string& reason, std::string_view url, bool archiveLink) {
  m_log.AppendToLog("ERROR: " + reason);
  // A downloader or converter ended by the stop fails: the handheld is told why.
  if (Stopping()) {
    EndForStop();
    return;
  }
  m_doc.Doc() = FailurePage(reason, url, archiveLink);
  // The request's own bytes and the system's words are Windows-1250; in reading mode they reach
  // the handheld written as its pages are.
  if (m_settings.reading.on) {
    // The page is Lumaret's own: its encoding is never overruled, so there is no note to log;
    // should its decoding fail, the page goes as it is, which is still the answer.
    static_cast<void>(MakeReadable(m_doc, kFailurePageCharset, m_settings.reading.charset));
    if (m_doc.Doc().size() > kMaxTextDocument) m_doc.Doc().resize(kMaxTextDocument);
  }
  TrackingAnnouncer announcer(m_framer, m_contentFrameSent, m_convertingSent, &m_log);
  if (!m_contentFrameSent) announcer.SendContentFrame(0, 0, kHtmlType);
  if (!m_convertingSent) announcer.SendConverting();
  Deliver();
}

void Pipeline::Deliver() {
  const std::string& doc = m_doc.Doc();
  const auto length = static_cast<std::int32_t>(doc.size());
  const std::string percentage = SizePercentage(length, m_sizeBefore, m_settings.decimalSeparator);
  m_log.AppendToLog("SIZE AFTER: " + std::to_string(length) + " (" + percentage + ")");
  const float pause = CalcPause(length);
  m_framer.SendStatus(kStatusSending);

  // The test comes after the piece, so an empty document still goes out as one empty piece.
  std::size_t position = 0;
  do {
    const std::string_view piece = std::string_view(doc).substr(position, kPieceSize);
    m_framer.SendHeader(kDataFrame, 0, static_cast<std::int32_t>(piece.size()));
    m_framer.Send(piece);
    Sleep(pause);
    if (!WaitForPiece()) {
      if (Stopping() && m_line.Health() && !m_line.PeerLeft()) {
        EndForStop();
        return;
      }
      const Status health = m_line.Health();
      m_log.AppendToLog(
          "ERROR: delivery stopped: " +
          (health ? std::string("the line did not take the data in time") : health.error()));
      if (health) m_line.ReleaseStalledPeer(m_settings.sendLimit);
      return;
    }
    position += kPieceSize;
    if (Stopping() && position < doc.size()) {
      EndForStop();
      return;
    }
  } while (position < doc.size());

  m_framer.EndAnswer();
}

bool Pipeline::WaitForPiece() {
  if (!m_stopRequested) return m_line.WaitUntilSent(m_settings.sendLimit);
  const auto deadline = m_clock.Now() + m_settings.sendLimit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - m_clock.Now());
    if (m_line.WaitUntilSent(std::clamp(left, std::chrono::milliseconds(0), kWaitSlice)))
      return true;
    if (Stopping() || !m_line.Health() || m_line.PeerLeft() || left <= kWaitSlice) return false;
  }
}

void Pipeline::EndForStop() {
  m_log.AppendToLog("REQUEST ENDED: Lumaret is ending");
  TrackingAnnouncer announcer(m_framer, m_contentFrameSent, m_convertingSent);
  if (!m_contentFrameSent) announcer.SendContentFrame(0, 0, kHtmlType);
  if (!m_convertingSent) announcer.SendConverting();
  m_framer.SendStatus(kStatusSending);
  m_framer.SendHeader(kDataFrame, 0, static_cast<std::int32_t>(kEndingPage.size()));
  m_framer.Send(kEndingPage);
  // No pause: the program is ending. A line that does not take the page gets no end byte.
  if (m_line.WaitUntilSent(kEndingPageGrace)) m_framer.EndAnswer();
}

}  // namespace lumaret
