// The share channels the desktop offers and what each does with the shared
// items: mail (xdg-email with the link and the screenshot attached, or a
// mailto: link when xdg-email is missing), copy the link (or text) to the
// clipboard, save the screenshot as a PNG file.
#pragma once

#include <filesystem>
#include <functional>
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

// Shares `items` through `channel`; files go to `folder`. `done` hears the
// result: at once, or for mail once the mail program's launcher has said
// whether it took the mail (on the main loop). Main thread only.
void performShare(const std::string& channel, const std::vector<ShareItem>& items,
                  const std::filesystem::path& folder, std::function<void(ShareResult)> done);
// What the user is told when `channel` failed (Norwegian).
std::string shareFailureMessage(const std::string& channel);

// A mailto: link with `subject` and `body`, both percent-encoded.
std::string mailtoLink(const std::string& subject, const std::string& body);

// Where saved screenshots go: the user's pictures folder (XDG), made when
// missing.
std::filesystem::path defaultShareFolder();
// The pictures folder given GLib's answer for it (`named`, may be null).
std::filesystem::path picturesFolder(const char* named, const std::filesystem::path& home);

}  // namespace ulvo
