// The base a page names for its relative links: the href of its first <base> element that has
// one, found the way a browser finds it (tags outside comments, not inside script, style, title
// or textarea text, not a tag the page ends inside), before the rules remove the element.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumaret {

// The href value of the first <base ... href=...> of page, its character references decoded as
// in an attribute value (into UTF-8) and leading and trailing white space dropped; nothing when
// no base element has an href.
std::optional<std::string> FindBaseHref(std::string_view page);

}  // namespace lumaret
