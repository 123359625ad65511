#include "platform/gtk/DesktopControl.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>

#include <charconv>
#include <filesystem>

#include "base/Json.h"
#include "platform/Log.h"
#include "platform/gtk/DesktopSession.h"
#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/ScreenRenderer.h"
#include "platform/gtk/ShellWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/SideMenuContainer.h"
#include "platform/ui/Toolbar.h"

namespace ulvo {

namespace {

Value failure(const std::string& message) {
    return Value::dict({{"ok", false}, {"error", message}});
}

Value success(Dictionary extra = {}) {
    extra["ok"] = Value(true);
    return Value(std::move(extra));
}

std::optional<int> parseIndex(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// What a button shows, as `state` names it: its image, else its title.
const std::string& shownName(const Button& button) {
    return !button.imageName().empty() ? button.imageName() : button.title();
}

const std::string& shownName(const BarButtonItem& item) {
    return item.customView() ? shownName(*item.customView()) : item.title();
}

bool matches(const BarButtonItem& item, const std::string& name) {
    if (item.customView()) {
        return item.customView()->imageName() == name || item.customView()->title() == name;
    }
    return item.title() == name;
}

// The button showing `name` in the view tree (toolbars included).
std::function<void()> findTap(const std::shared_ptr<View>& view, const std::string& name) {
    if (!view) return {};
    if (const auto button = std::dynamic_pointer_cast<Button>(view)) {
        if (button->imageName() == name || button->title() == name)
            return [button] { button->tap(); };
    }
    if (const auto toolbar = std::dynamic_pointer_cast<Toolbar>(view)) {
        for (const auto& item : toolbar->items()) {
            if (matches(*item, name)) return [item] { item->tap(); };
            if (auto found = findTap(item->view(), name)) return found;
        }
    }
    for (const auto& child : view->subviews()) {
        if (auto found = findTap(child, name)) return found;
    }
    return {};
}

// Every button in the view tree (toolbars included), by the image or title
// it shows, with its enabled state.
void collectButtons(const std::shared_ptr<View>& view, Array& out) {
    if (!view) return;
    if (const auto button = std::dynamic_pointer_cast<Button>(view)) {
        out.push_back(
            Value::dict({{"name", shownName(*button)}, {"enabled", button->isEnabled()}}));
    }
    if (const auto toolbar = std::dynamic_pointer_cast<Toolbar>(view)) {
        for (const auto& item : toolbar->items())
            collectButtons(item->view(), out);
    }
    for (const auto& child : view->subviews())
        collectButtons(child, out);
}

}  // namespace

struct DesktopControl::Impl {
    Impl(DesktopSession& owner, std::string socketPath)
        : session(owner), path(std::move(socketPath)) {}
    DesktopSession& session;
    std::string path;
    GSocketService* service = nullptr;

    struct Connection {
        Impl* owner;
        GSocketConnection* connection;
        GDataInputStream* input;
        GCancellable* cancellable;
    };
    std::vector<Connection*> connections;

    ~Impl() {
        for (Connection* connection : connections) {
            g_cancellable_cancel(connection->cancellable);
            connection->owner = nullptr;
        }
        if (service) {
            g_socket_service_stop(service);
            g_socket_listener_close(G_SOCKET_LISTENER(service));
            g_object_unref(service);
        }
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }

    static void release(Connection* connection) {
        if (connection->owner) std::erase(connection->owner->connections, connection);
        g_object_unref(connection->input);
        g_object_unref(connection->connection);
        g_object_unref(connection->cancellable);
        delete connection;
    }

    static void readLine(Connection* connection) {
        g_data_input_stream_read_line_async(
            connection->input, G_PRIORITY_DEFAULT, connection->cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* connection = static_cast<Connection*>(data);
                gsize length = 0;
                gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source),
                                                                   result, &length, nullptr);
                if (!line || !connection->owner) {
                    g_free(line);
                    release(connection);
                    return;
                }
                std::string command(line, length);
                g_free(line);
                if (!command.empty() && command.back() == '\r') command.pop_back();
                connection->owner->handle(connection, command);
            },
            connection);
    }

    static void answer(Connection* connection, const Value& value) {
        const std::string text = json::encode(value) + "\n";
        GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection->connection));
        g_output_stream_write_all(output, text.data(), text.size(), nullptr, nullptr, nullptr);
        readLine(connection);
    }

    std::shared_ptr<ShellWindow> window() const { return session.window(); }

    Value state() const {
        Dictionary out;
        const auto shown = window();
        if (!shown) return failure("no window");
        ScreenRenderer& renderer = shown->renderer();
        const auto page = renderer.frontPage();
        out["page"] = Value(page ? page->className() : "");
        out["title"] = Value(page ? page->title() : "");
        Array barItems;
        if (page) {
            for (const auto& item : page->navigationItem().rightBarButtonItems()) {
                barItems.push_back(
                    Value::dict({{"name", shownName(*item)}, {"enabled", item->isEnabled()}}));
            }
        }
        out["barItems"] = Value(std::move(barItems));
        Array buttons;
        if (page && page->isViewLoaded()) collectButtons(page->view(), buttons);
        out["buttons"] = Value(std::move(buttons));
        const auto webView = renderer.frontWebView();
        out["url"] = Value(webView ? webView->url() : "");
        Array presented;
        for (const auto& controller : presentedControllers(shown->rootViewController())) {
            presented.emplace_back(controller->className());
        }
        out["presented"] = Value(std::move(presented));
        Array alerts;
        for (const auto& alert : session.alerts().visible()) {
            Array buttons;
            for (const auto& button : alert->buttons())
                buttons.emplace_back(button);
            alerts.push_back(Value::dict({{"title", alert->title()},
                                          {"message", alert->message()},
                                          {"buttons", Value(buttons)}}));
        }
        out["alerts"] = Value(std::move(alerts));
        const auto container =
            std::dynamic_pointer_cast<SideMenuContainer>(shown->rootViewController());
        out["menuOpen"] = Value(container && container->isMenuOpen());
        out["pagesLoaded"] = Value(static_cast<long long>(session.pagesLoaded()));
        return success(std::move(out));
    }

    std::shared_ptr<ShareSheet> openSheet() const {
        const auto shown = window();
        if (!shown) return nullptr;
        for (const auto& controller : presentedControllers(shown->rootViewController())) {
            if (auto sheet = std::dynamic_pointer_cast<ShareSheet>(controller)) return sheet;
        }
        return nullptr;
    }

    void handle(Connection* connection, const std::string& line) {
        const auto space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        const auto shown = window();
        const auto after = [this, connection](const Value& value) {
            session.syncNow();
            answer(connection, value);
        };
        if (verb == "state") return after(state());
        if (verb == "quit") {
            answer(connection, success());
            if (shown) gtk_window_close(shown->gtkWindow());
            return;
        }
        if (!shown) return after(failure("no window"));
        ScreenRenderer& renderer = shown->renderer();
        if (verb == "eval") {
            const auto webView = renderer.frontWebView();
            if (!webView) return after(failure("no web view in front"));
            webView->evaluateJavaScript(
                argument, [after](const Value& result, const std::optional<Error>& error) {
                    if (error) return after(failure(error->message));
                    after(success({{"result", result}}));
                });
            return;
        }
        if (verb == "tap") {
            const auto page = renderer.frontPage();
            if (!page) return after(failure("no page"));
            std::vector<std::shared_ptr<BarButtonItem>> items =
                page->navigationItem().rightBarButtonItems();
            if (page->navigationItem().leftBarButtonItem()) {
                items.push_back(page->navigationItem().leftBarButtonItem());
            }
            for (const auto& item : items) {
                if (matches(*item, argument)) {
                    item->tap();
                    return after(success());
                }
                if (const auto tap = findTap(item->view(), argument)) {
                    tap();
                    return after(success());
                }
            }
            if (const auto tap = page->isViewLoaded() ? findTap(page->view(), argument) : nullptr) {
                tap();
                return after(success());
            }
            return after(failure("nothing to tap named " + argument));
        }
        if (verb == "menu") {
            const auto page = renderer.frontPage();
            const auto item = page ? page->navigationItem().leftBarButtonItem() : nullptr;
            if (!item) return after(failure("no menu button"));
            item->tap();
            return after(success());
        }
        if (verb == "select") {
            const auto row = parseIndex(argument);
            const auto container =
                std::dynamic_pointer_cast<SideMenuContainer>(shown->rootViewController());
            std::shared_ptr<ViewController> page = container && container->isMenuOpen()
                                                       ? container->leftViewController()
                                                       : renderer.frontPage();
            if (const auto navigation = std::dynamic_pointer_cast<NavigationController>(page)) {
                page = navigation->topViewController();
            }
            const auto table = page ? page->tableView() : nullptr;
            if (!row || !table) return after(failure("no list or no row " + argument));
            table->selectRowByUser({0, *row});
            return after(success());
        }
        if (verb == "alert") {
            const auto index = parseIndex(argument);
            if (!index || !session.alerts().pressButton(*index))
                return after(failure("no such alert button"));
            return after(success());
        }
        if (verb == "share") {
            const auto sheet = openSheet();
            if (!sheet) return after(failure("no share sheet"));
            // As the sheet's buttons do.
            std::optional<std::string> channel;
            if (argument != "cancel") channel = argument;
            renderer.chooseShareChannel(sheet, channel);
            return after(success());
        }
        if (verb == "refresh") return after(success({{"refreshed", renderer.refreshFrontPage()}}));
        if (verb == "screenshot") {
            if (!session.saveWindowScreenshot(argument)) return after(failure("could not save"));
            return after(success({{"path", argument}}));
        }
        after(failure("unknown command: " + verb));
    }
};

DesktopControl::DesktopControl(DesktopSession& session, std::string socketPath)
    : impl_(std::make_unique<Impl>(session, std::move(socketPath))) {
    std::error_code ec;
    std::filesystem::remove(impl_->path, ec);
    impl_->service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(impl_->path.c_str());
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(impl_->service), address,
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                       nullptr, &error)) {
        Log::format("control: cannot listen on {}: {}", impl_->path, error ? error->message : "");
        if (error) g_error_free(error);
    }
    g_object_unref(address);
    using Incoming = gboolean (*)(GSocketService*, GSocketConnection*, GObject*, gpointer);
    const Incoming incoming = [](GSocketService*, GSocketConnection* connection, GObject*,
                                 gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        auto* client = new Impl::Connection{
            impl, G_SOCKET_CONNECTION(g_object_ref(connection)),
            g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))),
            g_cancellable_new()};
        impl->connections.push_back(client);
        Impl::readLine(client);
        return TRUE;
    };
    g_signal_connect(impl_->service, "incoming", G_CALLBACK(incoming), impl_.get());
    g_socket_service_start(impl_->service);
}

DesktopControl::~DesktopControl() = default;

}  // namespace ulvo
