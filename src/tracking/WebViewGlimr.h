// What every web view of the application gets from the ad-tag glue: the one
// shared web context (process pool), and the current ad tags offered to the
// page as window.adtags.getTags().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/ui/WebContext.h"
#include "platform/ui/WebView.h"

namespace ulvo {

// The application's one web context, made on first use. Any thread.
std::shared_ptr<WebContext> sharedProcessPool(Platform& platform);

// Runs adTagsScript() of the current tags in the page; does nothing when
// there are none. Main thread only.
void initialiseGlimrForWebView(WebView& webView, Platform& platform);

// The script that makes window.adtags.getTags() return the tags joined by
// ",", keeping any other member of an existing window.adtags.
std::string adTagsScript(const std::vector<std::string>& tags);

// `text` as the inside of a quoted JavaScript string literal: quotes,
// backslashes, line breaks and other control characters escaped, and "</"
// written "<\/" so the text cannot close a script element. Apart from the
// JSON encoder on purpose: a single-quoted literal inside a script element
// needs "'" and "</" escaped, which JSON leaves as they are.
std::string escapeJavaScriptString(std::string_view text);

}  // namespace ulvo
