/*
 * Rebuilds a user agent from left to right: blanks are skipped, a parenthesised comment is copied
 * with its nesting, a word shaped like a product is copied as is, and any other word is wrapped in
 * parentheses after its unfit characters are dropped. The default agent is read from a throwaway
 * WebKitSettings object.
 */
#include "platform/gtk/WebKitUserAgent.h"

#include <webkit/webkit.h>

#include <cstring>

namespace ulvo {

namespace {

// ASCII letters, digits and the listed punctuation; spaces, '/', parentheses and non-ASCII bytes
// fail.
bool isTokenCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isTokenCharacter(c)) return false;
    }
    return true;
}

// token ["/" token]
bool isProduct(std::string_view word) {
    const auto slash = word.find('/');
    if (slash == std::string_view::npos) return isToken(word);
    // Split at the first slash only, so "WZ/Ulvo/420" gives "WZ" and "Ulvo/420", and the second
    // half fails on its '/'.
    return isToken(word.substr(0, slash)) && isToken(word.substr(slash + 1));
}

// What a comment may hold besides nested comments: visible characters,
// spaces and tabs, but no parentheses or backslash.
bool isCommentText(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == ' ' || c == '\t' ||
           (byte >= 0x21 && byte != 0x7f && c != '(' && c != ')' && c != '\\');
}

}  // namespace

std::string webKitAcceptableUserAgent(const std::string& wanted) {
    std::string out;
    std::size_t at = 0;
    // A space is added only after text that does not already end in one, so words never get a
    // leading or doubled space.
    const auto separate = [&out] {
        if (!out.empty() && out.back() != ' ') out += ' ';
    };
    while (at < wanted.size()) {
        const char c = wanted[at];
        if (c == ' ' || c == '\t') {
            ++at;
        } else if (c == '(') {
            // A comment runs to its matching parenthesis; an unclosed one is closed.
            separate();
            // Depth counts the open parentheses; for "(a(b)c" it goes to one, then two at "(b",
            // back to one at ")", and the input ends, so one ")" is appended below to give
            // "(a(b)c)".
            int depth = 0;
            for (; at < wanted.size(); ++at) {
                const char inside = wanted[at];
                if (inside == '(') {
                    ++depth;
                } else if (inside == ')') {
                    --depth;
                } else if (inside == '\\' && at + 1 < wanted.size()) {
                    // The backslash and the character after it are both copied, even a
                    // parenthesis, which then does not change the depth; a backslash that ends the
                    // input fails isCommentText and is dropped.
                    out += inside;
                    ++at;
                } else if (!isCommentText(inside)) {
                    // A character a comment cannot hold is skipped without being copied.
                    continue;
                }
                out += wanted[at];
                if (depth == 0) break;
            }
            // Steps past the closing parenthesis, or past the end when the comment was unclosed.
            ++at;
            out.append(static_cast<std::size_t>(std::max(depth, 0)), ')');
        } else {
            // A word ends at a blank or an opening parenthesis, so "a(b)" becomes the word "a"
            // followed by a comment.
            const auto end = wanted.find_first_of(" \t(", at);
            const std::string word =
                wanted.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? wanted.size() : end;
            separate();
            if (isProduct(word)) {
                out += word;
                continue;
            }
            std::string text;
            for (const char w : word) {
                if (isCommentText(w)) text += w;
            }
            // A word whose characters are all dropped leaves nothing but the space separate()
            // added, which the trim below removes.
            if (!text.empty()) out += "(" + text + ")";
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string webKitDefaultUserAgent() {
    WebKitSettings* settings = webkit_settings_new();
    // The text belongs to the settings object, so it is copied into the std::string before the
    // object is released.
    std::string agent = webkit_settings_get_user_agent(settings);
    g_object_unref(settings);
    return agent;
}

}  // namespace ulvo
