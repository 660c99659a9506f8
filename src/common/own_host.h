// The reserved host whose pages Lumaret serves itself, never fetched and never looked up:
// ".invalid" is a name that no real host can have (RFC 2606), so serving it never hides a site.
// "http://" keeps a link to it one the handheld sends as it stands.
#pragma once

#include <string_view>

namespace lumaret {

inline constexpr std::string_view kOwnHost = "lumaret.invalid";
// The start page; every other page of the host lies under it.
inline constexpr std::string_view kOwnPagesUrl = "http://lumaret.invalid/";
static_assert(kOwnPagesUrl.substr(7, kOwnHost.size()) == kOwnHost);

}  // namespace lumaret
