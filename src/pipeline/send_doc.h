// The document pipeline: one request from its accepted line to the last byte on the wire.
// Resolve, fetch, convert by content type, report sizes, then send the document in paced
// pieces of 512 characters, each followed by the pause and a wait until the line has sent it,
// and the end byte (so the end byte follows a document that has left the line). Under "1.1" a
// page loses its bytes 4 before delivery. Every failure becomes a short page for the handheld and
// an "ERROR: " line; with refusals on, a site's refusal becomes one that names it and a
// "REFUSED: " line. The pages of Lumaret's own host are made here, never fetched, and served as
// fetched pages are. With continuation on, a long text page goes out in parts: the first at once,
// the others when their links are followed, from the page kept here, with no second fetch. A
// new handheld on the line (a new TCP peer), like the first request of a run, starts with no
// current URL, base, kept page, pages served, cookies or short links; a stop during a request ends
// it with a short page ("Lumaret is ending") and, where the line takes it, the end byte. With
// short links on, the links of lean and article pages go as tokens, and a request for a token
// fetches the address it stands for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/operator_log.h"
#include "convert/pages/parts.h"
#include "convert/pages/picture.h"
#include "convert/rules/document.h"
#include "convert/text/reading.h"
#include "convert/tree/page_modes.h"
#include "fetch/downloader.h"
#include "fetch/url_resolver.h"
#include "link/frame.h"
#include "link/request_intake.h"
#include "link/serial_line.h"
#include "pipeline/continuation.h"
#include "pipeline/own_pages.h"
#include "pipeline/refusal.h"
#include "pipeline/short_links.h"
#include "process/process_runner.h"

namespace lumaret {

// The pause after every piece: a base plus a share that grows with the whole document, so the
// handheld's slow receiver keeps up.
inline constexpr double kPauseBaseSeconds = 0.25;
inline constexpr double kPauseSecondsPerMaxDocument = 0.5;

// Made once at start-up (MakePipelineSettings); fetch and picture name the same work folder.
struct PipelineSettings {
  FetchSettings fetch;
  PictureSettings picture;
  // [convert] reading= and charset=: off unless the operator turns it on.
  ReadingSettings reading;
  // [convert] lean= and article=, [limits] article_max=: off unless turned on.
  PageModes pageModes;
  // How long delivery waits for the line to send one piece before giving the request up.
  std::chrono::milliseconds sendLimit{60000};
  // The decimal separator of the operator's regional settings, for the size report.
  std::string decimalSeparator = ".";
  // Long text pages go out in parts, each with links to its neighbours (see convert/parts.h).
  bool continuation = false;
  // [fetch] refusals=on: a refusal becomes a page that names it (pipeline/refusal.h), and a page
  // not found or a host not reached gets an archive link.
  bool refusals = false;
  // [bookmarks], for the start page.
  std::vector<Bookmark> bookmarks;
  // The links of lean and article pages go as tokens (see pipeline/short_links.h).
  bool shortLinks = false;
  // [app] home=: where a page for a token no longer kept sends the handheld.
  std::string home;
};

// The percentage of the size report: After / Before * 100 in general form, at most 15
// significant digits, trailing zeros dropped, then "%"; "n/a" when Before is 0.
std::string SizePercentage(std::int64_t After, std::int64_t Before,
                           std::string_view decimalSeparator);

// Appends note to a converted text page, cutting the page first so that the note is seen whole
// and the page stays within kMaxTextDocument.
void EndWithNote(std::string& page, std::string_view note);

// The page the handheld gets when a request cannot be served: what failed, for which URL, and
// when asked a link to an archived copy. Local paths in the reason are cut to the name they end
// in; the operator's log keeps them whole.
std::string FailurePage(std::string_view reason, std::string_view url, bool archiveLink = false);

// When the program is asked to end during a request, the handheld gets this page and the end
// byte, if the line takes them within kEndingPageGrace.
inline constexpr std::string_view kEndingPage =
    "<title>Lumaret is ending</title><b>Lumaret is ending.</b>";
inline constexpr std::chrono::milliseconds kEndingPageGrace{1000};

class Pipeline : public DocumentServer {
 public:
  Pipeline(Framer& framer, SerialLine& line, OperatorLog& log, UrlResolver& resolver,
           ProcessRunner& runner, Clock& clock, PipelineSettings settings);

  // Asked between the steps of a request and while a piece goes out; true: the program is
  // ending, and the request ends with kEndingPage.
  void SetStopCheck(std::function<bool()> stopRequested) {
    m_stopRequested = std::move(stopRequested);
  }

  void SendDoc(std::string_view Request, std::int16_t& ParPos) override;
  void SendRefusal(std::string_view reason) override;

  // Length / 10240 * 0.5 + 0.25 seconds, in double precision, returned in single.
  static float CalcPause(std::int32_t Length);
  // Returns once at least Dur seconds have passed on the monotonic clock; blocks without
  // using the processor.
  void Sleep(float Dur);

 private:
  // Forgets the last request's document and what was sent of it, and all that belonged to
  // another handheld; false when that failed (the handheld has its failure page then).
  [[nodiscard]] bool BeginRequest();
  void Fail(const std::string& reason, std::string_view url, bool archiveLink = false);
  // A failed fetch: a refusal's page when refusals are on and the answer shows one, else the
  // failure page, with an archive link for a page not found or a host not reached.
  void FailFetch(const FetchFailure& failure, const std::string& url);
  // "REFUSED: ..." and the refusal page.
  void Refuse(const Refusal& refusal, int status, const std::string& url);
  // A page of Lumaret's own host; path is what follows the host.
  void ServeOwnPage(const std::string& url, std::string_view path);
  // A new handheld, or the first request of the run: no current URL, base, kept page, pages
  // served or cookies.
  Status ForgetHandheld();
  bool Stopping() const { return m_stopRequested && m_stopRequested(); }
  // "REQUEST ENDED: Lumaret is ending", then kEndingPage and the end byte within kEndingPageGrace.
  void EndForStop();
  // Waits for the line to send what was written, in slices so that a stop is seen; false when
  // it did not within the send limit, or a stop came.
  bool WaitForPiece();
  void ServePart(const PartRequest& request);
  // The page for a token that no kept table holds: it fetches nothing.
  void RefuseToken();
  void Deliver();

  // The last text page delivered in parts, where it came from and the base it named.
  struct KeptPage {
    PartedPage page;
    std::string url;
    std::string base;
    std::int32_t sizeBefore = 0;
  };

  Framer& m_framer;
  SerialLine& m_line;
  OperatorLog& m_log;
  UrlResolver& m_resolver;
  ProcessRunner& m_runner;
  Clock& m_clock;
  PipelineSettings m_settings;
  Document m_doc;
  std::string m_contentType;
  std::string m_charset;
  std::int32_t m_sizeBefore = 0;
  bool m_contentFrameSent = false;
  bool m_convertingSent = false;
  std::optional<KeptPage> m_kept;
  ShortLinks m_shortLinks;
  std::function<bool()> m_stopRequested;
  ServedPages m_served;
  // The line's Handheld() the state above belongs to; empty before the first request.
  std::optional<std::uint64_t> m_handheld;
};

}  // namespace lumaret
