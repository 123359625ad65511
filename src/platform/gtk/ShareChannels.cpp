#include "platform/gtk/ShareChannels.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>

#include "base/PercentEscape.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

const ShareItem* firstOf(const std::vector<ShareItem>& items, ShareItem::Kind kind) {
    for (const auto& item : items) {
        if (item.kind == kind) return &item;
    }
    return nullptr;
}

std::string joinedText(const std::vector<ShareItem>& items) {
    std::string text;
    for (const auto& item : items) {
        if (item.kind == ShareItem::Kind::Image) continue;
        if (!text.empty()) text += "\n";
        text += item.text;
    }
    return text;
}

std::optional<std::filesystem::path> saveScreenshot(const std::vector<ShareItem>& items,
                                                    const std::filesystem::path& folder) {
    const ShareItem* image = firstOf(items, ShareItem::Kind::Image);
    if (!image || !image->image.png || image->image.png->empty()) return std::nullopt;
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const auto path = folder / ("Ulvo-" + std::to_string(stamp) + ".png");
    if (const auto error = files::writeAtomically(path, *image->image.png)) {
        Log::format("share: could not save {}: {}", path.string(), error->describe());
        return std::nullopt;
    }
    Log::format("share: saved {}", path.string());
    return path;
}

bool launchMail(const std::vector<ShareItem>& items,
                const std::optional<std::filesystem::path>& png) {
    const ShareItem* text = firstOf(items, ShareItem::Kind::Text);
    const std::string subject = text ? text->text : "Ulvo";
    const ShareItem* url = firstOf(items, ShareItem::Kind::Url);
    const std::string body = url ? url->text : joinedText(items);
    gchar* program = g_find_program_in_path("xdg-email");
    if (program) {
        // Arguments, never a shell line: page addresses cannot become commands.
        std::vector<std::string> args = {program, "--utf8", "--subject", subject, "--body", body};
        if (png) args.insert(args.end(), {"--attach", png->string()});
        g_free(program);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        const gboolean started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH,
                                               nullptr, nullptr, nullptr, &error);
        if (started) return true;
        Log::format("share: xdg-email failed: {}", error ? error->message : "");
        if (error) g_error_free(error);
    }
    GError* error = nullptr;
    const bool opened =
        g_app_info_launch_default_for_uri(mailtoLink(subject, body).c_str(), nullptr, &error);
    if (error) {
        Log::format("share: no mail program: {}", error->message);
        g_error_free(error);
    }
    return opened;
}

}  // namespace

std::vector<std::string> desktopShareChannels(const std::vector<std::string>& excluded) {
    std::vector<std::string> channels;
    for (const char* channel :
         {sharechannel::kMail, sharechannel::kCopy, sharechannel::kSaveImage}) {
        if (std::find(excluded.begin(), excluded.end(), channel) == excluded.end()) {
            channels.emplace_back(channel);
        }
    }
    return channels;
}

std::string shareChannelTitle(const std::string& channel) {
    if (channel == sharechannel::kMail) return "E-post";
    if (channel == sharechannel::kCopy) return "Kopier lenke";
    if (channel == sharechannel::kSaveImage) return "Lagre bilde";
    return channel;
}

std::string mailtoLink(const std::string& subject, const std::string& body) {
    return "mailto:?subject=" + percentEscape(subject, kUrlUnreservedAllowed) +
           "&body=" + percentEscape(body, kUrlUnreservedAllowed);
}

std::filesystem::path defaultShareFolder() {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    return pictures ? std::filesystem::path(pictures) : std::filesystem::path(g_get_home_dir());
}

ShareResult performShare(const std::string& channel, const std::vector<ShareItem>& items,
                         const std::filesystem::path& folder) {
    ShareResult result;
    if (channel == sharechannel::kSaveImage) {
        result.file = saveScreenshot(items, folder);
        result.completed = result.file.has_value();
    } else if (channel == sharechannel::kCopy) {
        const ShareItem* url = firstOf(items, ShareItem::Kind::Url);
        const std::string text = url ? url->text : joinedText(items);
        if (GdkDisplay* display = gdk_display_get_default()) {
            gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
            result.completed = true;
        }
    } else if (channel == sharechannel::kMail) {
        result.file = saveScreenshot(items, folder);
        result.completed = launchMail(items, result.file);
    }
    return result;
}

}  // namespace ulvo
