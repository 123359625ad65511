// The share channels the desktop offers and what each does with the shared
// items: mail (xdg-email with the link and the screenshot attached, or a
// mailto: link when xdg-email is missing), copy the link (or text) to the
// clipboard, save the screenshot as a PNG file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ShareSheet.h"

namespace ulvo {

// The desktop's channels in the order offered, less `excluded`.
std::vector<std::string> desktopShareChannels(const std::vector<std::string>& excluded);
// The button text of a channel ("E-post", "Kopier lenke", "Lagre bilde").
std::string shareChannelTitle(const std::string& channel);

struct ShareResult {
    bool completed = false;
    // The screenshot file written (save, or the mail attachment), if any.
    std::optional<std::filesystem::path> file;
};

// Shares `items` through `channel`; files go to `folder`. Main thread only
// (the clipboard).
ShareResult performShare(const std::string& channel, const std::vector<ShareItem>& items,
                         const std::filesystem::path& folder);

// A mailto: link with `subject` and `body`, both percent-encoded.
std::string mailtoLink(const std::string& subject, const std::string& body);

// Where saved screenshots go: the user's pictures folder, else the home.
std::filesystem::path defaultShareFolder();

}  // namespace ulvo
