/*
 * Supplies the parts web views share: one web context, and a script that exposes the current ad
 * tags to the page. The tags are joined with commas and escaped for a single-quoted JavaScript
 * literal. The script is run in the page once per initialisation.
 */
#include "tracking/WebViewGlimr.h"

#include <fmt/format.h>

#include "platform/Log.h"
#include "tracking/WZAdTagAdapter.h"

namespace ulvo {

std::shared_ptr<WebContext> sharedProcessPool(Platform& platform) {
    // The platform keeps one instance and creates it with the UI's factory on first request.
    return platform.shared<WebContext>([&platform] { return platform.ui().makeWebContext(); });
}

std::string escapeJavaScriptString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // An index loop is used because two cases look at neighbouring bytes: the byte before '/' and
    // the two bytes after 0xE2.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '/':
                // Only a slash right after '<' is escaped. For example, "a</b" becomes "a<\/b",
                // while "a/b" stays unchanged.
                out += (i > 0 && text[i - 1] == '<') ? "\\/" : "/";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    // The remaining control bytes become hex escapes; for example, byte 0x01
                    // becomes "\x01".
                    out += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
                } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                           (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                    // U+2028 and U+2029 end a line inside older engines' strings.
                    out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    // Other bytes, including the rest of UTF-8 multibyte sequences, are copied
                    // unchanged.
                    out += c;
                }
        }
    }
    return out;
}

std::string adTagsScript(const std::vector<std::string>& tags) {
    std::string joined;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i > 0) joined += ',';
        joined += tags[i];
    }
    // For example, tags ["a", "b"] give getTags returning 'a,b'. Existing members of window.adtags
    // are kept because the object is reused when present.
    return "window.adtags = window.adtags || {}; window.adtags.getTags = function() { return '" +
           escapeJavaScriptString(joined) + "'};";
}

void initialiseGlimrForWebView(WebView& webView, Platform& platform) {
    const auto tags = WZAdTagAdapter::getCurrentTags(platform);
    // With no tags the page gets no script, so getTags stays whatever the page already had.
    if (tags.empty()) return;
    const std::string script = adTagsScript(tags);
    Log::format("setWindowAdTags {}", script);
    webView.evaluateJavaScript(script, [](const Value& result, const std::optional<Error>&) {
        // Only a string result is logged.
        if (const std::string* text = result.asString()) {
            Log::format("glimr adding tags result: {}", *text);
        }
    });
}

}  // namespace ulvo
