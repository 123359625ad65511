// The platform's share sheet: items to share, channels left out, and a
// completion told which channel was used and whether the share completed.
// Presented modally; a choice (or cancel) closes it and then runs the
// completion. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace ulvo {

// Share channels.
namespace sharechannel {
inline constexpr const char* kMail = "mail";
inline constexpr const char* kMessage = "message";
inline constexpr const char* kTwitter = "twitter";
inline constexpr const char* kFacebook = "facebook";
inline constexpr const char* kWeibo = "weibo";
inline constexpr const char* kPrint = "print";
inline constexpr const char* kAssignToContact = "assign-to-contact";
inline constexpr const char* kCopy = "copy";
inline constexpr const char* kSaveImage = "save-image";
}  // namespace sharechannel

struct ShareItem {
    enum class Kind { Text, Image, Url };
    Kind kind = Kind::Text;
    std::string text;  // the text, or the URL
    Image image;

    static ShareItem ofText(std::string text) { return {Kind::Text, std::move(text), {}}; }
    static ShareItem ofUrl(std::string url) { return {Kind::Url, std::move(url), {}}; }
    static ShareItem ofImage(Image image) { return {Kind::Image, {}, std::move(image)}; }
};

class ShareSheet : public ViewController {
  public:
    // `channel` is absent when the sheet was cancelled before one was chosen.
    using Completion =
        std::function<void(const std::optional<std::string>& channel, bool completed)>;

    explicit ShareSheet(std::vector<ShareItem> items) : items_(std::move(items)) {}
    std::string className() const override { return "ShareSheet"; }

    const std::vector<ShareItem>& items() const { return items_; }
    const std::vector<std::string>& excludedChannels() const { return excluded_; }
    void setExcludedChannels(std::vector<std::string> channels) { excluded_ = std::move(channels); }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

    // The user's choice: closes the sheet, then runs the completion once.
    void finish(const std::optional<std::string>& channel, bool completed) {
        auto completion = std::move(completion_);
        completion_ = {};
        dismissViewController(true);
        if (completion) completion(channel, completed);
    }

  private:
    std::vector<ShareItem> items_;
    std::vector<std::string> excluded_;
    Completion completion_;
};

}  // namespace ulvo
