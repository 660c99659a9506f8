#include "convert/tree/article.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/ascii.h"
#include "common/text8.h"
#include "convert/pages/parts.h"
#include "convert/text/html_escape.h"
#include "convert/tree/lean.h"

namespace lumaret {
namespace {

// What each element holds, its hidden and left-out parts not counted.
struct Info {
  std::size_t text = 0;   // characters of text, blanks not counted
  std::size_t links = 0;  // of those, inside links
  std::size_t commas = 0;
  std::size_t ownText = 0;       // in text nodes that are its own children
  std::size_t anchors = 0;       // <a> elements, itself included
  std::size_t images = 0;        // <img> elements
  std::size_t linkedImages = 0;  // of those, inside links
  bool hasBlock = false;         // a child that is a block of its own
  bool candidate = false;
  double score = 0;

  double LinkDensity() const {
    return text == 0 ? 0.0 : static_cast<double>(links) / static_cast<double>(text);
  }
};

GumboTag TagOf(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
}

std::string Lower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

std::string HintsOf(const GumboNode* element) {
  std::string hints;
  for (const char* name : {"class", "id"}) {
    if (const char* value = AttributeOf(element, name)) hints.append(value).append(" ");
  }
  return Lower(std::move(hints));
}

bool SaysAny(std::string_view hints, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return hints.find(word) != std::string::npos; });
}

// True when one of words is a whole word of hints: of "post-body", not of "jp-relatedposts".
bool SaysWord(std::string_view hints, std::initializer_list<std::string_view> words) {
  for (std::size_t at = 0; at < hints.size();) {
    if (!IsAsciiAlnum(Code(hints[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < hints.size() && IsAsciiAlnum(Code(hints[end]))) ++end;
    const std::string_view token = hints.substr(at, end - at);
    if (std::find(words.begin(), words.end(), token) != words.end()) return true;
    at = end;
  }
  return false;
}

// Navigation, asides and the like, by tag or by what their class or id says.
bool Unlikely(const GumboNode* element) {
  switch (TagOf(element)) {
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
      return true;
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_A:
      return false;
    default:
      break;
  }
  const std::string hints = HintsOf(element);
  if (hints.empty()) return false;
  return SaysAny(hints, {"comment",    "sidebar",    "share",   "social",  "banner",
                         "cookie",     "promo",      "related", "footer",  "menu",
                         "breadcrumb", "pagination", "popup",   "sponsor", "newsletter",
                         "subscribe",  "masthead",   "-ad-",    "advert",  "legends"}) &&
         !SaysWord(hints, {"article", "body", "content", "main", "post", "story", "text"});
}

int ClassWeight(const GumboNode* element) {
  const std::string hints = HintsOf(element);
  if (hints.empty()) return 0;
  int weight = 0;
  if (SaysAny(hints, {"article", "body", "content", "entry", "main", "page", "post", "text", "blog",
                      "story"}))
    weight += 25;
  if (SaysAny(hints,
              {"comment", "banner",  "contact", "foot",  "masthead", "media",    "meta",
               "promo",   "related", "scroll",  "share", "sidebar",  "sponsor",  "shopping",
               "tags",    "tool",    "widget",  "-ad-",  "hidden",   "footnote", "reference"}))
    weight -= 25;
  return weight;
}

int TagWeight(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
      return 5;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_BLOCKQUOTE:
      return 3;
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_FORM:
      return -3;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_TH:
      return -5;
    default:
      return 0;
  }
}

// Counts text as the article measures it.
void CountText(std::string_view text, std::size_t& characters, std::size_t& commas) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsSpace(text[i]) || (c & 0xC0) == 0x80) continue;
    ++characters;
    if (c == ',') ++commas;
    // The fullwidth comma and the ideographic comma and full stop.
    if (c == 0xEF && text.substr(i, 3) == "\xEF\xBC\x8C") ++commas;
    if (c == 0xE3 && (text.substr(i, 3) == "\xE3\x80\x81" || text.substr(i, 3) == "\xE3\x80\x82"))
      ++commas;
  }
}

// Ends a line written above the story: the rules drop "</p>", and the story's first block may be
// a division, whose opening tag they drop too.
constexpr const char* kLineEnd = "</p><br>";

struct StructuredByline {
  std::string author;
  std::string published;
};

// A JSON-LD author: a name, a person or organisation with a name, or a list of them (the names
// joined by ", ").
std::string AuthorName(const nlohmann::json& author) {
  if (author.is_string()) return author.get<std::string>();
  if (author.is_object()) {
    const auto name = author.find("name");
    return name != author.end() && name->is_string() ? name->get<std::string>() : std::string();
  }
  std::string names;
  if (author.is_array()) {
    for (const nlohmann::json& one : author) {
      const std::string name = AuthorName(one);
      if (name.empty()) continue;
      if (!names.empty()) names += ", ";
      names += name;
    }
  }
  return names;
}

// The first author and date the page's JSON-LD texts name, at the top, in a list or in @graph;
// texts that are no JSON are passed over.
StructuredByline ReadStructuredByline(std::span<const std::string> structuredData) {
  StructuredByline byline;
  std::function<void(const nlohmann::json&, int)> visit = [&](const nlohmann::json& item,
                                                              int depth) {
    constexpr int kMaxDepth = 4;
    if (depth > kMaxDepth) return;
    if (item.is_array()) {
      for (const nlohmann::json& one : item) visit(one, depth + 1);
      return;
    }
    if (!item.is_object()) return;
    if (const auto author = item.find("author"); byline.author.empty() && author != item.end())
      byline.author = AuthorName(*author);
    if (const auto date = item.find("datePublished");
        byline.published.empty() && date != item.end() && date->is_string())
      byline.published = date->get<std::string>();
    if (const auto graph = item.find("@graph"); graph != item.end()) visit(*graph, depth + 1);
  };
  for (const std::string& text : structuredData) {
    const nlohmann::json data = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!data.is_discarded()) visit(data, 0);
  }
  return byline;
}

class Extractor {
 public:
  Extractor(const HtmlTree& tree, std::span<const std::string> structuredData)
      : m_tree(tree), m_structuredData(structuredData) {}

  std::optional<Article> Run() {
    // A story under an ancestor whose class says sidebar is found only when such blocks stay.
    for (const bool dropUnlikely : {true, false}) {
      m_dropUnlikely = dropUnlikely;
      m_info.clear();
      m_order.clear();
      m_candidates.clear();
      Measure();
      Score();
      const GumboNode* top = Best();
      if (top == nullptr) continue;
      std::size_t text = 0;  // of the candidate and the siblings taken for their own sake
      const std::vector<const GumboNode*> parts = WithSiblings(top, text);
      if (text >= kMinArticleCharacters) return Write(parts);
    }
    return std::nullopt;
  }

 private:
  // How many of the best candidates are weighed together.
  static constexpr std::size_t kTopCandidates = 5;
  // Of those, how many near the best (within kNearBest of its score) make their common
  // ancestor the article: a story of many short sections.
  static constexpr std::size_t kSharingCandidates = 3;
  static constexpr double kNearBest = 0.75;

  double ScoreOf(const GumboNode* node) {
    const auto found = m_info.find(node);
    return found == m_info.end() || !found->second.candidate ? 0.0 : found->second.score;
  }

  static bool InBody(const GumboNode* node) {
    return node != nullptr && node->type == GUMBO_NODE_ELEMENT && TagOf(node) != GUMBO_TAG_BODY &&
           TagOf(node) != GUMBO_TAG_HTML;
  }

  static bool Contains(const GumboNode* ancestor, const GumboNode* node) {
    for (; node != nullptr; node = node->parent) {
      if (node == ancestor) return true;
    }
    return false;
  }

  // Makes node a candidate of at least score: it stands for the article now.
  void Promote(const GumboNode* node, double score) {
    Info& info = m_info[node];
    info.score = info.candidate ? std::max(info.score, score) : score;
    info.candidate = true;
  }

  // The best candidate, then the element that stands for the article it lies in.
  const GumboNode* Best() {
    std::vector<const GumboNode*> best;  // the kTopCandidates best, best first
    for (const GumboNode* node : m_candidates) {
      Info& info = m_info[node];
      info.score *= 1.0 - info.LinkDensity();
      const auto at = std::find_if(best.begin(), best.end(), [&](const GumboNode* other) {
        return info.score > m_info[other].score;
      });
      if (static_cast<std::size_t>(at - best.begin()) < kTopCandidates) best.insert(at, node);
      if (best.size() > kTopCandidates) best.pop_back();
    }
    if (best.empty()) return nullptr;
    const GumboNode* top = best.front();
    const double topScore = ScoreOf(top);
    // Several near-best candidates in one ancestor: the first such ancestor of the best.
    std::vector<const GumboNode*> near;
    for (std::size_t i = 1; i < best.size(); ++i) {
      if (ScoreOf(best[i]) >= kNearBest * topScore) near.push_back(best[i]);
    }
    bool shared = false;
    if (near.size() >= kSharingCandidates) {
      for (const GumboNode* above = top->parent; InBody(above); above = above->parent) {
        const auto holding = std::count_if(near.begin(), near.end(),
                                           [&](const GumboNode* n) { return Contains(above, n); });
        if (static_cast<std::size_t>(holding) >= kSharingCandidates) {
          Promote(above, topScore);
          top = above;
          shared = true;
          break;
        }
      }
    }
    // A parent that scores more than the block below it, while the parents keep a third of the
    // best's score, holds the story whose one section the block is (a lead above it, say).
    if (!shared) {
      double last = topScore;
      for (const GumboNode* above = top->parent; InBody(above); above = above->parent) {
        if (!m_info.contains(above) || !m_info[above].candidate) continue;
        const double score = ScoreOf(above);
        if (score < topScore / 3) break;
        if (score > last) {
          top = above;
          break;
        }
        last = score;
      }
    }
    // A lone child stands for its parent: the wrapper may hold what belongs with it.
    while (InBody(top->parent) && ElementChildren(top->parent) == 1) {
      Promote(top->parent, ScoreOf(top));
      top = top->parent;
    }
    return top;
  }

  bool LeftOut(const GumboNode* node) const {
    return NeverShown(node) || HeadClutter(node) ||
           (m_dropUnlikely && node->type == GUMBO_NODE_ELEMENT && Unlikely(node));
  }

  static unsigned ElementChildren(const GumboNode* element) {
    unsigned count = 0;
    const GumboVector& children = element->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT) ++count;
      if (child->type == GUMBO_NODE_TEXT) return 2;  // text of its own: not a mere wrapper
    }
    return count;
  }

  // Every shown element in document order, then the counts from the leaves up.
  void Measure() {
    m_order.push_back(m_tree.Root());
    m_info[m_tree.Root()];
    ForEachNode(m_tree.Root(), [&](const GumboNode* child) {
      if (child == m_tree.Root()) return Walk::kInto;
      if (LeftOut(child)) return Walk::kPast;
      const GumboNode* element = child->parent;
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA) {
        Info& info = m_info[element];
        std::size_t characters = 0;
        CountText(child->v.text.text, characters, info.commas);
        info.ownText += characters;
        info.text += characters;
      } else if (child->type == GUMBO_NODE_ELEMENT) {
        m_info[child];
        m_order.push_back(child);
        if (IsBlockContainer(child->v.element.tag)) m_info[element].hasBlock = true;
        return Walk::kInto;
      }
      return Walk::kPast;
    });
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
      const GumboNode* node = *it;
      Info& info = m_info[node];
      if (TagOf(node) == GUMBO_TAG_IMG) ++info.images;
      if (TagOf(node) == GUMBO_TAG_A) {
        info.links = info.text;
        info.linkedImages = info.images;
        ++info.anchors;
      }
      if (node->parent != nullptr && node != m_tree.Root()) {
        Info& parent = m_info[node->parent];
        parent.text += info.text;
        parent.links += info.links;
        parent.commas += info.commas;
        parent.anchors += info.anchors;
        parent.images += info.images;
        parent.linkedImages += info.linkedImages;
      }
    }
  }

  void Credit(const GumboNode* node, double score) {
    if (node == nullptr || node->type != GUMBO_NODE_ELEMENT) return;
    Info& info = m_info[node];
    if (!info.candidate) {
      info.candidate = true;
      info.score = TagWeight(node->v.element.tag) + ClassWeight(node);
      m_candidates.push_back(node);
    }
    info.score += score;
  }

  void Score() {
    for (const GumboNode* node : m_order) {
      const Info& info = m_info[node];
      std::size_t length = 0;
      // A list item counts a third: long lists of references or captions are no article.
      double share = 1.0;
      switch (TagOf(node)) {
        case GUMBO_TAG_LI:
          share = 1.0 / 3;
          length = info.text;
          break;
        case GUMBO_TAG_P:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_BLOCKQUOTE:
          length = info.text;
          break;
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_SECTION:
          length = info.hasBlock ? info.ownText : info.text;
          break;
        default:
          continue;
      }
      if (length < 25) continue;
      const double score = share * (1.0 + static_cast<double>(info.commas) +
                                    static_cast<double>(std::min<std::size_t>(length / 100, 3)));
      // The parent takes it all, the grandparent half, the one above a sixth.
      const GumboNode* above = node->parent;
      for (const double part : {1.0, 0.5, 1.0 / 6}) {
        if (above == nullptr || above == m_tree.Root()) break;
        Credit(above, score * part);
        above = above->parent;
      }
    }
  }

  // The candidate with its siblings; text counts the characters of those taken for their own
  // sake, not of what only lies between them.
  std::vector<const GumboNode*> WithSiblings(const GumboNode* top, std::size_t& text) {
    text = m_info[top].text;
    const GumboNode* parent = top->parent;
    if (parent == nullptr || parent->type != GUMBO_NODE_ELEMENT) return {top};
    const Info& best = m_info[top];
    const double threshold = std::max(10.0, best.score * 0.2);
    const std::string topClass = AttributeOf(top, "class") ? AttributeOf(top, "class") : "";
    std::vector<unsigned> taken;
    const GumboVector& children = parent->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const auto* sibling = static_cast<const GumboNode*>(children.data[i]);
      if (sibling->type != GUMBO_NODE_ELEMENT || !m_info.contains(sibling)) continue;
      const Info& info = m_info[sibling];
      bool take = sibling == top;
      if (!take && info.candidate) {
        const char* cls = AttributeOf(sibling, "class");
        const double bonus = (!topClass.empty() && cls && topClass == cls) ? best.score * 0.2 : 0;
        take = info.score + bonus >= threshold;
      }
      if (!take && TagOf(sibling) == GUMBO_TAG_P) {
        take = (info.text > 80 && info.LinkDensity() < 0.25) || (info.text > 0 && info.links == 0);
      }
      if (take) taken.push_back(i);
    }
    if (taken.empty()) return {top};
    text = 0;
    for (const unsigned i : taken)
      text += m_info[static_cast<const GumboNode*>(children.data[i])].text;
    // A lead written as a division of text alone above the story, which its class says is the
    // story's (article__perex, lead): it goes with it, though it does not make the story long
    // enough.
    for (unsigned i = taken.front(); i > 0; --i) {
      const auto* sibling = static_cast<const GumboNode*>(children.data[i - 1]);
      if (sibling->type != GUMBO_NODE_ELEMENT || !m_info.contains(sibling)) continue;
      const Info& info = m_info[sibling];
      if (TagOf(sibling) == GUMBO_TAG_DIV && !info.hasBlock && info.text > 80 &&
          info.LinkDensity() < 0.25 &&
          (ClassWeight(sibling) > 0 ||
           SaysWord(HintsOf(sibling), {"lead", "perex", "intro", "standfirst", "summary"}))) {
        taken.insert(taken.begin(), i - 1);
        break;
      }
    }
    // A story cut into blocks (text, a figure with its caption, text) is one story: what lies
    // between two parts goes with them, unless it is mostly links.
    std::vector<const GumboNode*> parts;
    auto next = taken.begin();
    for (unsigned i = taken.front(); i <= taken.back(); ++i) {
      const auto* sibling = static_cast<const GumboNode*>(children.data[i]);
      if (i == *next) {
        parts.push_back(sibling);
        ++next;
      } else if (sibling->type == GUMBO_NODE_ELEMENT && m_info.contains(sibling) &&
                 !LinkDense(sibling)) {
        parts.push_back(sibling);
      }
    }
    return parts;
  }

  // Inside the article: blocks that are mostly links (lists of related stories, tag clouds).
  bool LinkDense(const GumboNode* node) const {
    switch (TagOf(node)) {
      case GUMBO_TAG_DIV:
      case GUMBO_TAG_SECTION:
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_FORM:
      case GUMBO_TAG_DL:
        break;
      default:
        return false;
    }
    const auto found = m_info.find(node);
    if (found == m_info.end()) return false;
    const Info& info = found->second;
    // One link round a picture and its caption (to a larger view) makes no list of links.
    if (info.anchors == 1 && info.linkedImages > 0) return false;
    const double density = info.LinkDensity();
    return density > 0.5 || (ClassWeight(node) < 0 && density > 0.2);
  }

  static std::string TextOf(const GumboNode* node) {
    LeanWriter writer;
    std::string text;
    ForEachNode(node, [&](const GumboNode* child) {
      if (child == node) return Walk::kInto;
      if (NeverShown(child)) return Walk::kPast;
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
        text.append(child->v.text.text).append(" ");
      return child->type == GUMBO_NODE_ELEMENT ? Walk::kInto : Walk::kPast;
    });
    writer.Text(text);
    return writer.Take();
  }

  // The first shown element in document order (Measure's order) for which test holds.
  template <class Test>
  const GumboNode* FirstWhere(Test test) const {
    for (const GumboNode* node : m_order) {
      if (test(node)) return node;
    }
    return nullptr;
  }

  static bool Inside(const GumboNode* node, const std::vector<const GumboNode*>& parts) {
    for (; node != nullptr; node = node->parent) {
      if (std::find(parts.begin(), parts.end(), node) != parts.end()) return true;
    }
    return false;
  }

  // Text as lean writes it: escaped, its blanks collapsed.
  static std::string Escaped(std::string_view text) {
    LeanWriter writer;
    writer.Text(text);
    return writer.Take();
  }

  static bool IsByline(const GumboNode* n) {
    const char* rel = AttributeOf(n, "rel");
    const char* itemprop = AttributeOf(n, "itemprop");
    return (rel && std::string_view(rel) == "author") ||
           (itemprop && std::string_view(itemprop) == "author") ||
           HintsOf(n).find("byline") != std::string::npos;
  }

  // The first element of node's subtree (node included) for which test holds, in document
  // order, outside what is never shown; stop, when met, ends the search.
  template <class Test>
  static const GumboNode* FirstUnder(const GumboNode* node, Test test,
                                     const GumboNode* stop = nullptr) {
    const GumboNode* found = nullptr;
    ForEachNode(node, [&](const GumboNode* n) {
      if (n == stop) return Walk::kStop;
      if (n->type != GUMBO_NODE_ELEMENT || NeverShown(n)) return Walk::kPast;
      if (!test(n)) return Walk::kInto;
      found = n;
      return Walk::kStop;
    });
    return found;
  }

  // The share of node's text inside links, counted afresh (left-out blocks have no Info).
  static double LinkShare(const GumboNode* node) {
    std::size_t text = 0;
    std::size_t links = 0;
    int openLinks = 0;
    ForEachNode(
        node,
        [&](const GumboNode* n) {
          if (n->type == GUMBO_NODE_TEXT) {
            std::size_t characters = 0;
            std::size_t commas = 0;
            CountText(n->v.text.text, characters, commas);
            text += characters;
            if (openLinks > 0) links += characters;
          }
          if (n->type != GUMBO_NODE_ELEMENT || NeverShown(n)) return Walk::kPast;
          if (TagOf(n) == GUMBO_TAG_A) ++openLinks;
          return Walk::kInto;
        },
        [&](const GumboNode* n) {
          if (TagOf(n) == GUMBO_TAG_A) --openLinks;
        });
    return text == 0 ? 1.0 : static_cast<double>(links) / static_cast<double>(text);
  }

  // The <header> of the <article> the parts lie in, above them: the story's heading, subtitle,
  // byline and date. Null when there is none, or it is mostly links (a site's menu).
  static const GumboNode* ArticleHeader(const std::vector<const GumboNode*>& parts) {
    const GumboNode* article = parts.front()->parent;
    while (article != nullptr && TagOf(article) != GUMBO_TAG_ARTICLE) article = article->parent;
    if (article == nullptr) return nullptr;
    const GumboNode* header = FirstUnder(
        article, [](const GumboNode* n) { return TagOf(n) == GUMBO_TAG_HEADER; }, parts.front());
    return header != nullptr && LinkShare(header) <= 0.5 ? header : nullptr;
  }

  // The value of the page's <meta> of that name or property, or nullptr.
  const char* Meta(std::string_view name) const {
    const GumboVector& top = m_tree.Root()->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
      const auto* head = static_cast<const GumboNode*>(top.data[i]);
      if (TagOf(head) != GUMBO_TAG_HEAD) continue;
      const GumboVector& children = head->v.element.children;
      for (unsigned j = 0; j < children.length; ++j) {
        const auto* meta = static_cast<const GumboNode*>(children.data[j]);
        if (TagOf(meta) != GUMBO_TAG_META) continue;
        const char* key = AttributeOf(meta, "name");
        if (key == nullptr) key = AttributeOf(meta, "property");
        const char* content = AttributeOf(meta, "content");
        if (key != nullptr && content != nullptr && *content != '\0' && EqualsFolded(key, name))
          return content;
      }
    }
    return nullptr;
  }

  // The page's title less the site's name, where a separator sets it off at either end: the
  // page's og:site_name (or the start of it), else a name of at most three words without a
  // digit, shorter than the rest.
  std::string TitleLessSite(const std::string& title) const {
    const char* site = Meta("og:site_name");
    const std::string siteName = site ? Escaped(site) : std::string();
    const auto wordsOf = [](std::string_view text) {
      std::size_t words = 0;
      bool inWord = false;
      for (const char c : text) {
        if (!IsSpace(c) && !inWord) ++words;
        inWord = !IsSpace(c);
      }
      return words;
    };
    const auto namesSite = [&](std::string_view name, std::string_view rest) {
      if (!siteName.empty()) {
        return !name.empty() && (EqualsFolded(name, siteName) ||
                                 (siteName.size() > name.size() &&
                                  EqualsFolded(siteName.substr(0, name.size()), name)));
      }
      return wordsOf(name) <= 3 && wordsOf(name) < wordsOf(rest) &&
             std::none_of(name.begin(), name.end(), [](char c) { return IsDigit(Code(c)); });
    };
    for (const std::string_view separator : {" | ", " - ", " \u2014 ", " \u2013 "}) {
      if (const std::size_t at = title.rfind(separator); at != std::string::npos) {
        const std::string_view rest(title.data(), at);
        if (namesSite(std::string_view(title).substr(at + separator.size()), rest))
          return std::string(rest);
      }
      if (const std::size_t at = title.find(separator); at != std::string::npos) {
        const std::string_view rest = std::string_view(title).substr(at + separator.size());
        if (namesSite(std::string_view(title).substr(0, at), rest)) return std::string(rest);
      }
    }
    return title;
  }

  // The line of the page's metadata that names the author and the date, or empty: its meta
  // elements first, then its structured data.
  std::string MetadataByline() const {
    const char* metaAuthor = Meta("author");
    if (metaAuthor == nullptr) metaAuthor = Meta("article:author");
    const char* metaPublished = Meta("article:published_time");
    StructuredByline structured;
    if (metaAuthor == nullptr || metaPublished == nullptr)
      structured = ReadStructuredByline(m_structuredData);
    const std::string author = metaAuthor ? std::string(metaAuthor) : structured.author;
    const std::string published = metaPublished ? std::string(metaPublished) : structured.published;
    const std::string date =
        Escaped(published.substr(0, std::min(published.find('T'), published.find(' '))));
    std::string line = Escaped(author);
    // An address (article:author often is one) is no name.
    if (line.find("://") != std::string::npos) line.clear();
    if (!line.empty() && !date.empty()) line += ", ";
    return line + date;
  }

  // The address of the page's next page (a story split over several pages): a link or an
  // anchor whose rel says next, the first in the page, or nullptr.
  const char* NextPage() const {
    const char* next = nullptr;
    ForEachNode(m_tree.Root(), [&](const GumboNode* n) {
      if (n->type != GUMBO_NODE_ELEMENT || TagOf(n) == GUMBO_TAG_SCRIPT) return Walk::kPast;
      if (TagOf(n) == GUMBO_TAG_LINK || TagOf(n) == GUMBO_TAG_A) {
        const char* rel = AttributeOf(n, "rel");
        const char* href = AttributeOf(n, "href");
        if (rel != nullptr && href != nullptr && *href != '\0' && SaysWord(Lower(rel), {"next"}) &&
            !Lower(href).starts_with("javascript:")) {
          next = href;
          return Walk::kStop;
        }
      }
      return Walk::kInto;
    });
    return next;
  }

  // True when the title names the heading: holds it, or begins with its first half.
  static bool TitleNames(std::string_view title, std::string_view heading) {
    if (heading.empty()) return false;
    if (title.find(heading) != std::string_view::npos) return true;
    std::size_t same = 0;
    while (same < title.size() && same < heading.size() && title[same] == heading[same]) ++same;
    return same >= 10 && 2 * same >= heading.size();
  }

  Article Write(const std::vector<const GumboNode*>& parts) {
    Article article;
    LeanWriter whole(LeanWriter::Counting{});
    whole.Write(m_tree.Root());
    article.pageCharacters = whole.TextCharacters();
    LeanWriter writer;
    const GumboNode* title =
        FirstWhere([](const GumboNode* n) { return TagOf(n) == GUMBO_TAG_TITLE; });
    const std::string titleText = title ? TextOf(title) : std::string();
    writer.Markup("<html><head><title>");
    writer.Markup(titleText);
    writer.Markup("</title></head><body>");
    const GumboNode* header = ArticleHeader(parts);
    const auto isH1 = [](const GumboNode* n) { return TagOf(n) == GUMBO_TAG_H1; };
    // The article's own <h1> is its heading; else the page's first <h1> when the title names
    // it (the title often adds the site's name), else the title less the site's name.
    const GumboNode* heading = FirstWhere(isH1);
    const bool ownHeading = (heading != nullptr && Inside(heading, parts)) ||
                            (header != nullptr && FirstUnder(header, isH1) != nullptr) ||
                            std::any_of(parts.begin(), parts.end(), [&](const GumboNode* part) {
                              return FirstUnder(part, isH1) != nullptr;
                            });
    if (!ownHeading) {
      std::string shown = TitleLessSite(titleText);
      if (heading != nullptr) {
        const std::string headingText = TextOf(heading);
        if (TitleNames(titleText, headingText)) shown = headingText;
      }
      if (!shown.empty()) writer.Markup("<h1>" + shown + "</h1>");
    }
    const LeanWriter::Skip skip = [&](const GumboNode* n) {
      if (n->type != GUMBO_NODE_ELEMENT || std::find(parts.begin(), parts.end(), n) != parts.end())
        return false;
      // A header inside the story is the story's own.
      if (TagOf(n) == GUMBO_TAG_HEADER) return LinkShare(n) > 0.5;
      return Unlikely(n) || LinkDense(n);
    };
    bool bylineShown = false;
    if (header != nullptr) {
      writer.Write(header, skip);
      bylineShown = FirstUnder(header, IsByline) != nullptr;
    }
    const GumboNode* byline = FirstWhere(IsByline);
    if (byline != nullptr && !Inside(byline, parts)) {
      const std::string text = TextOf(byline);
      if (!bylineShown && !text.empty() && CharacterCount(text) < 100) {
        writer.Markup("<p>" + text + kLineEnd);
        bylineShown = true;
      }
    } else if (byline != nullptr) {
      bylineShown = true;
    }
    if (!bylineShown) {
      if (const std::string line = MetadataByline(); !line.empty())
        writer.Markup("<p>" + line + kLineEnd);
    }
    writer.Markup(kContentsMark);
    const std::size_t before = writer.TextCharacters();
    for (const GumboNode* part : parts) writer.Write(part, skip);
    const std::size_t kept = writer.TextCharacters();
    if (const char* next = NextPage()) {
      std::string link = "<p><a href=\"";
      AppendHtmlEscaped(link, next, '"');
      writer.Markup(link + "\">");
      writer.Text("next page >>");
      writer.Markup("</a></p>");
    }
    writer.Markup("</body></html>");
    article.keptCharacters = kept - before;
    article.page = writer.Take();
    return article;
  }

  const HtmlTree& m_tree;
  std::span<const std::string> m_structuredData;
  std::unordered_map<const GumboNode*, Info> m_info;
  std::vector<const GumboNode*> m_order;
  std::vector<const GumboNode*> m_candidates;
  bool m_dropUnlikely = true;
};

}  // namespace

std::optional<Article> FindArticle(const HtmlTree& tree,
                                   std::span<const std::string> structuredData) {
  return Extractor(tree, structuredData).Run();
}

}  // namespace lumaret
