/*
 * Serves the line-command protocol over a UNIX socket on the GTK main loop. The constructor binds
 * a private socket through listenPrivately, registers a GSocketService and gives each incoming
 * connection a Connection record. That record's read loop runs readLine, then handle, then the
 * command layer, then answer, then readLine again, so each connection has at most one command in
 * flight. Impl is also the ControlHost the command layer calls back into: it answers from the
 * session's window, alerts and renderer, and polls screenFingerprint to tell when the screen has
 * settled. A shared `alive` flag lets queued callbacks notice that Impl is gone, and the
 * destructor cancels open reads and removes the socket only if it is still the one made here.
 */
#include "platform/gtk/DesktopControl.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/Json.h"
#include "platform/Log.h"
#include "platform/gtk/DesktopSession.h"
#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/ScreenRenderer.h"
#include "platform/gtk/ShellWindow.h"
#include "platform/ui/ScreenQuery.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/TableView.h"

namespace ulvo {

namespace {

// The screen is looked at this often while a command settles, and counts as
// settled after this many looks without a change.
// The longest a command waits for the screen to settle.
constexpr double kDefaultSettleSeconds = 10;
// Poll period in milliseconds for whenSettled; the first look also comes only after one period,
// not at once.
constexpr guint kSettleLookMs = 100;
constexpr int kSettledLooks = 3;

// Builds the text from errno, so it must be called right after the failing system call, before
// anything else can change errno.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A listening socket at `path` that only this user may connect to: bound in
// a fresh 0700 folder beside `path`, made 0600 there, then renamed into
// place (replacing a stale socket, never anything else). On success `inode`
// is the socket file's, so that only it is removed at the end.
GSocket* listenPrivately(const std::string& path, ino_t& inode, std::string& error) {
    // lstat, not stat, so a symlink at `path` is judged as itself and counts as not a socket. A
    // path that does not exist passes this check.
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && !S_ISSOCK(existing.st_mode)) {
        error = path + " exists and is not a socket; not replacing it";
        return nullptr;
    }
    // A bare file name has no parent, so the scratch folder then goes in the current directory.
    // Keeping it beside the target keeps the later rename within one file system.
    const std::filesystem::path target(path);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string scratch = (folder / ".ulvo-control-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place (hence data()) and creates the folder with mode 0700,
    // so no one else can reach the socket between bind and chmod.
    if (!mkdtemp(scratch.data())) {
        error = systemError("cannot make a folder beside " + path);
        return nullptr;
    }
    const std::string bound = scratch + "/s";
    GSocket* socket = nullptr;
    GError* failure = nullptr;
    // Shared cleanup for every failure once the folder exists: frees the socket, removes whatever
    // was bound in the folder and the folder itself, and yields nullptr for the caller to return.
    const auto fail = [&](std::string message) {
        error = std::move(message);
        if (socket) g_object_unref(socket);
        ::unlink(bound.c_str());
        ::rmdir(scratch.c_str());
        return nullptr;
    };
    socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                          &failure);
    GSocketAddress* address = g_unix_socket_address_new(bound.c_str());
    // A null socket skips binding; its creation error is then still in `failure` and is reported
    // below.
    const bool bindOk = socket && g_socket_bind(socket, address, FALSE, &failure);
    g_object_unref(address);
    if (!bindOk) {
        std::string message = "cannot bind " + path + ": " + (failure ? failure->message : "");
        if (failure) g_error_free(failure);
        return fail(message);
    }
    // The socket file is narrowed to owner read and write before it becomes visible at `path`.
    if (::chmod(bound.c_str(), 0600) != 0) return fail(systemError("cannot restrict " + path));
    // rename replaces an existing entry in one step; the lstat check above has already limited
    // that entry to a socket.
    if (::rename(bound.c_str(), path.c_str()) != 0) {
        return fail(systemError("cannot place the socket at " + path));
    }
    ::rmdir(scratch.c_str());
    struct stat placed {};
    // Recorded right after placement. If the lstat fails it is 0, and the destructor will then not
    // remove the file.
    inode = ::lstat(path.c_str(), &placed) == 0 ? placed.st_ino : 0;
    // On failure the placed socket is removed by its final path, since fail only cleans up the
    // scratch locations.
    if (!g_socket_listen(socket, &failure)) {
        std::string message = "cannot listen on " + path + ": " + (failure ? failure->message : "");
        if (failure) g_error_free(failure);
        ::unlink(path.c_str());
        return fail(message);
    }
    return socket;
}

}  // namespace

// The ControlHost handed to the command layer; it also owns the listener, the live connections and
// the alive flag.
struct DesktopControl::Impl final : ControlHost {
    Impl(DesktopSession& owner, std::string socketPath)
        : session(owner), path(std::move(socketPath)) {}
    DesktopSession& session;
    std::string path;
    // Inode of the socket placed at `path`, or 0. The destructor compares it with what is at
    // `path` before unlinking.
    ino_t inode = 0;
    // Empty exactly when listening; listening() tests this.
    std::string error;
    GSocketService* service = nullptr;
    std::unique_ptr<LineCommands> commands;
    // Expires when Impl is destroyed. Command callbacks, idle tasks and settle waits hold
    // weak_ptrs to it and check it before touching Impl.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // One per accepted client. It holds a reference to each GObject and is freed only by release,
    // when its read ends. The destructor clears `owner` so that a late read does not touch a
    // destroyed Impl.
    struct Connection {
        Impl* owner;
        GSocketConnection* connection;
        GDataInputStream* input;
        GCancellable* cancellable;
    };
    // Connections still reading or awaiting an answer; kept so that the destructor can cancel
    // them.
    std::vector<Connection*> connections;

    ~Impl() override {
        for (Connection* connection : connections) {
            // Cancelling makes a pending read finish with no line, so its callback releases the
            // record after Impl is gone.
            g_cancellable_cancel(connection->cancellable);
            connection->owner = nullptr;
        }
        // Stopping and closing the listener ends the incoming signals, whose handler holds a raw
        // Impl pointer.
        if (service) {
            g_socket_service_stop(service);
            g_socket_listener_close(G_SOCKET_LISTENER(service));
            g_object_unref(service);
        }
        // Only the socket made here: the path may have been taken over since.
        struct stat placed {};
        // Example: if another process has put its own socket at `path`, that socket's inode
        // differs and the file is left alone.
        if (inode && ::lstat(path.c_str(), &placed) == 0 && S_ISSOCK(placed.st_mode) &&
            placed.st_ino == inode) {
            ::unlink(path.c_str());
        }
    }

    // Last step of a Connection's life: removes it from its owner's list if there still is an
    // owner, drops the three references and frees the record.
    static void release(Connection* connection) {
        if (connection->owner) std::erase(connection->owner->connections, connection);
        g_object_unref(connection->input);
        g_object_unref(connection->connection);
        g_object_unref(connection->cancellable);
        delete connection;
    }

    // Starts one asynchronous line read. Its callback either ends the connection or hands the line
    // to handle, which restarts reading only after answering.
    static void readLine(Connection* connection) {
        g_data_input_stream_read_line_async(
            connection->input, G_PRIORITY_DEFAULT, connection->cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* reading = static_cast<Connection*>(data);
                gsize length = 0;
                gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source),
                                                                   result, &length, nullptr);
                // A null line covers end of stream, a read error and cancellation alike; the error
                // itself is discarded.
                if (!line || !reading->owner) {
                    g_free(line);
                    release(reading);
                    return;
                }
                std::string command(line, length);
                g_free(line);
                reading->owner->handle(reading, command);
            },
            connection);
    }

    void handle(Connection* connection, const std::string& line) {
        // Without a command layer every line is answered with an error object, and the read loop
        // goes on.
        if (!commands)
            return answer(connection, Value::dict({{"ok", false}, {"error", "no command layer"}}));
        // The command may answer later. The lambda captures `this`, so once the weak flag has
        // expired it must only release the connection.
        std::weak_ptr<bool> weak = alive;
        commands->execute(line, [this, weak, connection](Value value) {
            if (weak.expired()) return release(connection);
            answer(connection, value);
        });
    }

    void answer(Connection* connection, const Value& value) {
        // Runs before the reply is written, so a driver reads an answer only after this step.
        session.syncNow();
        const std::string text = json::encode(value) + "\n";
        GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection->connection));
        // A blocking write whose errors are ignored; a client that has gone is noticed by the next
        // read instead.
        g_output_stream_write_all(output, text.data(), text.size(), nullptr, nullptr, nullptr);
        // Reading resumes only here, so lines a client sends ahead wait in the stream until the
        // previous answer has gone out.
        readLine(connection);
    }

    // Runs `task` from the main loop once it has nothing more urgent to do.
    void later(std::function<void()> task) {
        // Carries the task together with a weak alive flag. The destroy notify deletes it whether
        // or not the task ran.
        struct Pending {
            std::weak_ptr<bool> alive;
            std::function<void()> task;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                if (!pending->alive.expired()) pending->task();
                return G_SOURCE_REMOVE;
            },
            new Pending{alive, std::move(task)},
            [](gpointer data) { delete static_cast<Pending*>(data); });
    }

    // ControlHost
    Platform& platform() override { return session.platform(); }
    std::shared_ptr<ApplicationDelegate> application() override { return session.delegate(); }
    std::shared_ptr<ViewController> rootViewController() override {
        const auto window = session.window();
        return window ? window->rootViewController() : nullptr;
    }
    bool windowVisible() override {
        const auto window = session.window();
        return window && window->isKeyAndVisible();
    }
    std::vector<std::shared_ptr<Alert>> visibleAlerts() override {
        return session.alerts().visible();
    }
    bool pressAlertButton(int index) override { return session.alerts().pressButton(index); }
    void chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                            const std::optional<std::string>& channel, bool) override {
        // As the sheet's buttons do: the channel runs and tells its outcome.
        if (const auto window = session.window()) {
            window->renderer().chooseShareChannel(sheet, channel);
        }
    }
    void whenSettled(std::optional<double> limit, std::function<void()> then) override {
        // Example: a limit of 2.5 sets the deadline 2,500,000 µs from now; with no limit the
        // deadline is 10 s away.
        const double seconds = limit.value_or(kDefaultSettleSeconds);
        // Real pages load and scripts answer in their own time: settled once
        // the page in front has loaded and the screen has stopped changing
        // for a few looks in a row (or `seconds` have passed).
        struct Wait {
            Impl* self;
            std::weak_ptr<bool> alive;
            std::function<void()> then;
            gint64 deadline;
            std::string last;
            int unchanged = 0;
        };
        // Freed by the timeout's destroy notify once the callback returns G_SOURCE_REMOVE.
        auto* wait = new Wait{this,
                              alive,
                              std::move(then),
                              g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6),
                              {},
                              0};
        g_timeout_add_full(
            G_PRIORITY_DEFAULT_IDLE, kSettleLookMs,
            [](gpointer data) -> gboolean {
                auto* settling = static_cast<Wait*>(data);
                // Impl is gone: the wait ends without calling `then`.
                if (settling->alive.expired()) return G_SOURCE_REMOVE;
                const auto [loading, looks] = settling->self->screenFingerprint();
                // The first look compares with an empty string, which no fingerprint equals
                // because each contains '|'. So a screen that never changes reaches 3 unchanged
                // looks on the fourth look, about 400 ms in.
                settling->unchanged = looks == settling->last ? settling->unchanged + 1 : 0;
                settling->last = looks;
                // Goes on while the page loads or the screen has not held still long enough, but
                // never past the deadline. At the deadline `then` runs even if the screen is still
                // changing.
                if ((loading || settling->unchanged < kSettledLooks) &&
                    g_get_monotonic_time() < settling->deadline) {
                    return G_SOURCE_CONTINUE;
                }
                settling->self->session.syncNow();
                settling->then();
                return G_SOURCE_REMOVE;
            },
            wait, [](gpointer data) { delete static_cast<Wait*>(data); });
    }

    // Whether the page in front is still loading, and what a user would see
    // change: the page, its buttons, list and web view, what is presented,
    // the alerts, the menu.
    std::pair<bool, std::string> screenFingerprint() {
        const auto root = rootViewController();
        const auto page = topPage(root);
        // Parts are joined with '|' so that a change in any one changes the string; only whether
        // two successive strings are equal matters, not their format.
        std::string looks = std::to_string(presentedControllers(root).size()) + "|" +
                            std::to_string(session.alerts().visible().size()) + "|" +
                            std::to_string(session.pagesLoaded()) + "|";
        if (const auto container = std::dynamic_pointer_cast<SideMenuContainer>(root)) {
            looks += container->isMenuOpen() ? "menu|" : "front|";
        }
        bool loading = false;
        if (page) {
            looks += page->className() + "|" + page->title() + "|";
            for (const auto& button : shownButtons(page))
                looks += button.name + (button.enabled ? "+" : "-");
            // Rows of section 0 are counted only when the page's view is already loaded.
            if (const auto table = page->isViewLoaded() ? page->tableView() : nullptr) {
                looks += "|rows " + std::to_string(table->numberOfRowsInSection(0));
            }
            if (const auto webView = pageWebView(page)) {
                looks += "|" + webView->url();
                // A web view with no URL never counts as loading, whatever its progress.
                loading = !webView->url().empty() && webView->estimatedProgress() < 1;
            }
        }
        return {loading, looks};
    }
    void quit(bool) override {
        // Closing the window tells the application it will terminate; after
        // the answer has gone out.
        later([this] {
            if (const auto window = session.window()) gtk_window_close(window->gtkWindow());
        });
    }
    Status saveScreenshot(const std::string& file) override {
        session.syncNow();
        // An empty Status means success.
        if (session.saveWindowScreenshot(file)) return {};
        return Error{errordomain::kFile, 0, "could not save a screenshot to " + file};
    }
    void describe(Dictionary& screen) override {
        screen["pagesLoaded"] = Value(static_cast<long long>(session.pagesLoaded()));
    }
};

DesktopControl::DesktopControl(DesktopSession& session, std::string socketPath,
                               const MakeLineCommands& make)
    : impl_(std::make_unique<Impl>(session, std::move(socketPath))) {
    // The command layer is made first, with the Impl as its host, so it exists even when listening
    // fails below; it then simply receives no lines.
    if (make) impl_->commands = make(*impl_);
    GSocket* socket = listenPrivately(impl_->path, impl_->inode, impl_->error);
    // No service is created; error() keeps the reason and listening() reports false.
    if (!socket) {
        Log::format("control: {}", impl_->error);
        return;
    }
    impl_->service = g_socket_service_new();
    GError* error = nullptr;
    // If adding the socket fails, the error is kept and logged, but the service is still started
    // below and listening() reports false.
    if (!g_socket_listener_add_socket(G_SOCKET_LISTENER(impl_->service), socket, nullptr, &error)) {
        impl_->error =
            std::string("cannot listen on ") + impl_->path + ": " + (error ? error->message : "");
        if (error) g_error_free(error);
        Log::format("control: {}", impl_->error);
    }
    g_object_unref(socket);
    using Incoming = gboolean (*)(GSocketService*, GSocketConnection*, GObject*, gpointer);
    // A captureless lambda converts to the plain function pointer G_CALLBACK needs; the Impl
    // arrives as user data.
    const Incoming incoming = [](GSocketService*, GSocketConnection* connection, GObject*,
                                 gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        // Takes its own reference to the connection; the data stream wraps the connection's input
        // stream.
        auto* client = new Impl::Connection{
            impl, G_SOCKET_CONNECTION(g_object_ref(connection)),
            g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))),
            g_cancellable_new()};
        impl->connections.push_back(client);
        Impl::readLine(client);
        // TRUE tells GSocketService that the connection was handled.
        return TRUE;
    };
    g_signal_connect(impl_->service, "incoming", G_CALLBACK(incoming), impl_.get());
    g_socket_service_start(impl_->service);
}

DesktopControl::~DesktopControl() = default;

// True exactly when no error was recorded.
bool DesktopControl::listening() const {
    return impl_->error.empty();
}

const std::string& DesktopControl::error() const {
    return impl_->error;
}

}  // namespace ulvo
