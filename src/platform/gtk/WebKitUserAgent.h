// User agents as WebKitGTK takes them. WebKit refuses a user agent that is
// not a list of products (`name` or `name/version`, both HTTP tokens) and
// parenthesised comments, and then keeps its own: the app's mark
// "WZ/Ulvo/420" is such a word. Sites look for the marks as text, so a
// refused word is sent as a comment, "(WZ/Ulvo/420)", with its text whole.
#pragma once

#include <string>

namespace ulvo {

// `wanted` with every word WebKit would refuse turned into a comment
// (characters a comment cannot hold dropped) and single spaces between
// words; the words of a valid user agent unchanged.
std::string webKitAcceptableUserAgent(const std::string& wanted);

// The user agent a fresh WebKit web view reports on this machine.
std::string webKitDefaultUserAgent();

}  // namespace ulvo
