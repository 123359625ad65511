/*
 * Carries out a share on the desktop for each channel the page offers: it saves the first image
 * item as a timestamped PNG, puts the first URL (or the joined text items) on the clipboard, or
 * hands a subject, body and saved screenshot to xdg-email, falling back to a mailto: link.
 * performShare picks the branch and reports a ShareResult through its callback. The save and copy
 * branches call back before returning; mail calls back later from the GLib main loop once the
 * xdg-email process exits. Titles and failure messages are looked up by the same channel strings.
 */
#include "platform/gtk/ShareChannels.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/PercentEscape.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

// Returns a pointer into `items`, valid only while that vector is unchanged; null when no item has
// that kind.
const ShareItem* firstOf(const std::vector<ShareItem>& items, ShareItem::Kind kind) {
    for (const auto& item : items) {
        if (item.kind == kind) return &item;
    }
    return nullptr;
}

// Joins the non-image items' texts, one per line in item order; e.g. a text item followed by a URL
// item gives the text, a newline, then the URL. Empty when only images are shared.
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
    // Nothing is written when there is no image item or its PNG bytes are null or empty; only the
    // first image item counts.
    const ShareItem* image = firstOf(items, ShareItem::Kind::Image);
    if (!image || !image->image.png || image->image.png->empty()) return std::nullopt;
    // Milliseconds since the epoch name the file, so a stamp of 1234 gives Ulvo-1234.png inside
    // `folder`.
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const auto path = folder / ("Ulvo-" + std::to_string(stamp) + ".png");
    // On a failed write the reason is logged and no path is returned, which performShare reports
    // as not completed.
    if (const Status saved = files::writeAtomically(path, *image->image.png); !saved.ok()) {
        Log::format("share: could not save {}: {}", path.string(), saved.error().describe());
        return std::nullopt;
    }
    Log::format("share: saved {}", path.string());
    return path;
}

// The mailto: link in the desktop's mail program; whether one opened.
bool openMailtoLink(const std::string& subject, const std::string& body) {
    // The launcher's boolean is the result; a GError, when set, is only logged and freed.
    GError* error = nullptr;
    const bool opened =
        g_app_info_launch_default_for_uri(mailtoLink(subject, body).c_str(), nullptr, &error);
    if (error) {
        Log::format("share: no mail program: {}", error->message);
        g_error_free(error);
    }
    return opened;
}

// Hands the mail to xdg-email (else a mailto: link); `done` hears whether a
// mail program took it: xdg-email's exit status, which says "no method
// available" when there is none.
void launchMail(const std::vector<ShareItem>& items,
                const std::optional<std::filesystem::path>& png, std::function<void(bool)> done) {
    // The subject is the first text item, else "Ulvo"; the body is the first URL item, else every
    // non-image text joined by lines.
    const ShareItem* text = firstOf(items, ShareItem::Kind::Text);
    const std::string subject = text ? text->text : "Ulvo";
    const ShareItem* url = firstOf(items, ShareItem::Kind::Url);
    const std::string body = url ? url->text : joinedText(items);
    // g_find_program_in_path returns a newly allocated full path or null; null means the mailto:
    // fallback, whose result is reported at once.
    gchar* program = g_find_program_in_path("xdg-email");
    if (!program) {
        done(openMailtoLink(subject, body));
        return;
    }
    // Arguments, never a shell line: page addresses cannot become commands.
    std::vector<std::string> args = {program, "--utf8", "--subject", subject, "--body", body};
    // The path has already been copied into args, so it is freed here.
    g_free(program);
    // The screenshot is attached only when it was saved.
    if (png) args.insert(args.end(), {"--attach", png->string()});
    // argv points into the strings held by args, which outlive the spawn call, and ends with the
    // null the GLib call requires.
    std::vector<const char*> argv;
    for (const auto& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // xdg-email's stderr is discarded; only its exit status is used.
    GSubprocess* process =
        g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDERR_SILENCE, &error);
    // A failed spawn reports false at once, before any wait is set up.
    if (!process) {
        Log::format("share: xdg-email failed to start: {}", error ? error->message : "");
        if (error) g_error_free(error);
        done(false);
        return;
    }
    // The callback moves to the heap because it must outlive this call; the completion lambda
    // takes it back into a unique_ptr so it is freed after running once.
    auto* pending = new std::function<void(bool)>(std::move(done));
    g_subprocess_wait_check_async(
        process, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool)>> finish(
                static_cast<std::function<void(bool)>*>(data));
            GError* waitError = nullptr;
            // wait_check succeeds only when the process exits with status 0, so any nonzero status
            // from xdg-email reports false.
            const bool succeeded =
                g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &waitError);
            if (waitError) {
                Log::format("share: xdg-email failed: {}", waitError->message);
                g_error_free(waitError);
            }
            // Drops the reference g_subprocess_newv returned, which kept the process object alive
            // across the asynchronous wait.
            g_object_unref(source);
            (*finish)(succeeded);
        },
        pending);
}

}  // namespace

std::vector<std::string> desktopShareChannels(const std::vector<std::string>& excluded) {
    // Offered order is mail, copy, save image; a channel is dropped only when `excluded` holds its
    // exact string.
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
    // An unknown channel shows its own identifier as the title.
    return channel;
}

std::string mailtoLink(const std::string& subject, const std::string& body) {
    // There is no recipient, so the mail program asks for one; both parts are percent-escaped
    // keeping only unreserved characters, so an '&' or '=' in the body cannot start a new query
    // field.
    return "mailto:?subject=" + percentEscape(subject, kUrlUnreservedAllowed) +
           "&body=" + percentEscape(body, kUrlUnreservedAllowed);
}

// e.g. named "/home/u" with home "/home/u" gives "/home/u/Pictures"; a null or empty name gives
// the same.
std::filesystem::path picturesFolder(const char* named, const std::filesystem::path& home) {
    // Without a user-dirs file GLib knows no pictures folder (or says the
    // home); XDG's default for it is ~/Pictures.
    if (named && *named && std::filesystem::path(named) != home) return named;
    return home / "Pictures";
}

std::filesystem::path defaultShareFolder() {
    const auto folder =
        picturesFolder(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES), g_get_home_dir());
    std::error_code ec;
    // A creation error lands in ec and is not reported here; the folder is returned either way,
    // and a later write into it reports its own failure.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void performShare(const std::string& channel, const std::vector<ShareItem>& items,
                  const std::filesystem::path& folder, std::function<void(ShareResult)> done) {
    ShareResult result;
    // Save is completed exactly when a file was written.
    if (channel == sharechannel::kSaveImage) {
        result.file = saveScreenshot(items, folder);
        result.completed = result.file.has_value();
    } else if (channel == sharechannel::kCopy) {
        const ShareItem* url = firstOf(items, ShareItem::Kind::Url);
        const std::string text = url ? url->text : joinedText(items);
        // Without a default display nothing is copied and the result stays not completed.
        if (GdkDisplay* display = gdk_display_get_default()) {
            gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
            result.completed = true;
        }
    } else if (channel == sharechannel::kMail) {
        // The screenshot is saved first so it can be attached; the path is copied into the
        // callback because `result` ends with this call while the mail callback runs later.
        result.file = saveScreenshot(items, folder);
        const auto file = result.file;
        launchMail(items, file, [file, done = std::move(done)](bool sent) {
            done(ShareResult{sent, file});
        });
        // Returns without calling done here: launchMail's callback delivers the result once.
        return;
    }
    // An unknown channel ends here with completed false and no file.
    done(result);
}

std::string shareFailureMessage(const std::string& channel) {
    if (channel == sharechannel::kMail) {
        return "Fant ikke noe e-postprogram som kunne sende lenken. Du kan kopiere lenken i "
               "stedet.";
    }
    if (channel == sharechannel::kSaveImage) return "Bildet kunne ikke lagres.";
    if (channel == sharechannel::kCopy) return "Lenken kunne ikke kopieres.";
    // The fallback for any channel not named above.
    return "Delingen mislyktes.";
}

}  // namespace ulvo
