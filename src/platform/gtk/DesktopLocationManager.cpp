/*
 * Provides desktop location in two ways behind one composed base. ComposedLocationManager keeps
 * status, running updates and fix gating in a HeadlessLocationManager, and relays that state's
 * delegate callbacks through a Forwarder that names the composed manager as their source.
 * SettingsLocationManager takes its status from a latitude and longitude pair in user defaults and
 * pushes that pair as a fix. GeoClueLocationManager talks to GeoClue 2 over the system D-Bus: it
 * creates one client on the first request or start, sets its status from the reply to Start, and
 * turns each LocationUpdated signal into a fix. makeDesktopLocationManager chooses between them
 * once, at creation.
 */
#include "platform/gtk/DesktopLocationManager.h"

#include <gio/gio.h>

#include <cmath>

#include "platform/Log.h"
#include "platform/gtk/Signals.h"

namespace ulvo {

namespace {

constexpr const char* kGeoClueName = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
// Used for every synchronous call here and for the unawaited Stop; Start uses the bus default
// instead.
constexpr int kCallTimeout = 3000;         // milliseconds
constexpr guint32 kAccuracyLevelCity = 4;  // GeoClue's level for kilometre accuracy

// Reads from the proxy's property cache without a bus call. A missing property, or one that is not
// a double, yields NaN, which callers test with isnan.
double readDouble(GDBusProxy* proxy, const char* name) {
    GVariant* value = g_dbus_proxy_get_cached_property(proxy, name);
    if (!value) return NAN;
    const double number =
        g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE) ? g_variant_get_double(value) : NAN;
    g_variant_unref(value);
    return number;
}

// Sets a property on the GeoClue client through the standard Properties interface, synchronously.
// Failures are logged and reported by the return value, which startClient does not check.
bool setProperty(GDBusProxy* proxy, const char* name, GVariant* value) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_proxy_call_sync(proxy, "org.freedesktop.DBus.Properties.Set",
                                             g_variant_new("(ssv)", kClientInterface, name, value),
                                             G_DBUS_CALL_FLAGS_NONE, kCallTimeout, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
        Log::format("GeoClue: could not set {}: {}", name, error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

}  // namespace

// Example: latitude 48.2 and longitude 16.4 give a fix with kilometre accuracy; latitude 91, or
// either key missing or without a real value, gives none. Callers set the timestamp when
// delivering.
std::optional<Location> settingsPosition(const UserDefaults& defaults) {
    const auto latitude = defaults.objectForKey(kDesktopLatitudeKey).asReal();
    const auto longitude = defaults.objectForKey(kDesktopLongitudeKey).asReal();
    if (!latitude || !longitude) return std::nullopt;
    if (std::abs(*latitude) > 90 || std::abs(*longitude) > 180) return std::nullopt;
    Location location;
    location.latitude = *latitude;
    location.longitude = *longitude;
    location.horizontalAccuracy = LocationManager::kAccuracyKilometer;
    return location;
}

// Writes both keys or removes both, then synchronizes at once. It changes no manager's status;
// positionChanged does that.
void storeSettingsPosition(UserDefaults& defaults, const std::optional<Location>& location) {
    if (location) {
        defaults.setObject(Value(location->latitude), kDesktopLatitudeKey);
        defaults.setObject(Value(location->longitude), kDesktopLongitudeKey);
    } else {
        defaults.removeObjectForKey(kDesktopLatitudeKey);
        defaults.removeObjectForKey(kDesktopLongitudeKey);
    }
    defaults.synchronize();
}

// Passes the state's callbacks on with the composed manager as the manager.
class ComposedLocationManager::Forwarder final : public LocationManagerDelegate {
  public:
    explicit Forwarder(ComposedLocationManager& owner) : owner_(owner) {}
    // The app's delegate, held weakly; callbacks are dropped once it has expired.
    std::weak_ptr<LocationManagerDelegate> target;

    // The state's manager argument is ignored and replaced by owner_, so delegates see the
    // composed manager and not the internal HeadlessLocationManager.
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) override {
        if (const auto delegate = target.lock())
            delegate->didChangeAuthorizationStatus(owner_, status);
    }
    void didUpdateToLocation(LocationManager&, const Location& location,
                             const std::optional<Location>& previous) override {
        if (const auto delegate = target.lock()) {
            delegate->didUpdateToLocation(owner_, location, previous);
        }
    }
    void didFailWithError(LocationManager&, const Error& error) override {
        if (const auto delegate = target.lock()) delegate->didFailWithError(owner_, error);
    }

  private:
    ComposedLocationManager& owner_;
};

// The state starts with the status the subclass computed. The forwarder is made here but is handed
// to the state only by setDelegate.
ComposedLocationManager::ComposedLocationManager(MainQueue& mainQueue, AuthorizationStatus status)
    : mainQueue_(mainQueue),
      state_(std::make_unique<HeadlessLocationManager>(mainQueue, status)),
      forwarder_(std::make_shared<Forwarder>(*this)) {}

ComposedLocationManager::~ComposedLocationManager() = default;

void ComposedLocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
    forwarder_->target = std::move(delegate);
    // Each call only repoints `target`; the state is always given the same forwarder.
    state_->setDelegate(forwarder_);
}

// Example: with a stored position the manager starts AuthorizedWhenInUse; without one it starts
// NotDetermined.
SettingsLocationManager::SettingsLocationManager(MainQueue& mainQueue, UserDefaults& defaults)
    : ComposedLocationManager(mainQueue, settingsPosition(defaults)
                                             ? AuthorizationStatus::AuthorizedWhenInUse
                                             : AuthorizationStatus::NotDetermined),
      defaults_(defaults) {}

SettingsLocationManager::~SettingsLocationManager() = default;

void SettingsLocationManager::startUpdatingLocation() {
    // Runs first, so the state counts updates as running before the posted delivery reaches
    // deliverFix.
    ComposedLocationManager::startUpdatingLocation();
    std::weak_ptr<bool> alive = alive_;
    // Posted rather than delivered at once, so the fix arrives after this call returns. The weak
    // flag skips it if the manager was destroyed in the meantime.
    mainQueue().post([this, alive] {
        if (!alive.expired()) deliverStoredPosition();
    });
}

void SettingsLocationManager::deliverStoredPosition() {
    auto position = settingsPosition(defaults_);
    if (!position) return;
    // g_get_real_time is in microseconds; dividing by 1e6 gives seconds since the epoch, for
    // example 1,700,000,000,000,000 becomes 1.7e9.
    position->timestamp = Date{static_cast<double>(g_get_real_time()) / 1e6};
    // Whether the fix reaches the delegate is up to the state's gating.
    state().deliverFix(*position);
}

void SettingsLocationManager::positionChanged() {
    const auto status = settingsPosition(defaults_) ? AuthorizationStatus::AuthorizedWhenInUse
                                                    : AuthorizationStatus::NotDetermined;
    // The status is changed only when it differs. The delivery runs in both cases, and with the
    // position forgotten it returns without a fix.
    if (status != authorizationStatus()) state().changeAuthorizationStatus(status);
    deliverStoredPosition();
}

// Owns the D-Bus proxy for the GeoClue client object. `owner` is cleared by the manager's
// destructor, and `started` records that Start succeeded, so Stop is sent only then.
struct GeoClueLocationManager::Client {
    GDBusProxy* client = nullptr;
    GeoClueLocationManager* owner = nullptr;
    bool started = false;

    ~Client() {
        if (!client) return;
        // Handlers whose data is this object are disconnected before the proxy is released.
        g_signal_handlers_disconnect_by_data(client, this);
        if (started) {
            // Not awaited: with no callback and no cancellable, the reply is ignored.
            g_dbus_proxy_call(client, "Stop", nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeout,
                              nullptr, nullptr, nullptr);
        }
        g_object_unref(client);
    }

    // Handles one LocationUpdated, where `path` is the new Location object. A proxy is made for it
    // synchronously and its cached properties are read.
    void locationUpdated(const char* path) {
        GError* error = nullptr;
        GDBusProxy* location =
            g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, nullptr,
                                          kGeoClueName, path, kLocationInterface, nullptr, &error);
        if (!location) {
            Log::format("GeoClue: no location at {}: {}", path, error ? error->message : "");
            if (error) g_error_free(error);
            return;
        }
        Location fix;
        fix.latitude = readDouble(location, "Latitude");
        fix.longitude = readDouble(location, "Longitude");
        // Accuracy may be NaN; only latitude and longitude are required.
        fix.horizontalAccuracy = readDouble(location, "Accuracy");
        fix.timestamp = Date{static_cast<double>(g_get_real_time()) / 1e6};
        g_object_unref(location);
        // Dropped when either coordinate is missing or the manager is gone.
        if (std::isnan(fix.latitude) || std::isnan(fix.longitude) || !owner) return;
        owner->state().deliverFix(fix);
    }
};

GeoClueLocationManager::GeoClueLocationManager(MainQueue& mainQueue, std::string desktopId)
    : ComposedLocationManager(mainQueue, AuthorizationStatus::NotDetermined),
      desktopId_(std::move(desktopId)) {}

// Clears the back-pointer, so that a Client kept alive by a Start reply in progress delivers
// nothing and sets no status.
GeoClueLocationManager::~GeoClueLocationManager() {
    if (client_) client_->owner = nullptr;
}

// Asks the bus daemon synchronously, first for the names currently owned, then for activatable
// ones; the second call is skipped once the name is found. No bus, or failing calls, count as
// unavailable.
bool GeoClueLocationManager::available() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) return false;
    bool found = false;
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeout, nullptr,
            nullptr);
        if (!reply) continue;
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const char* name = nullptr;
        // "&s" borrows each string from the reply, which stays referenced until after the loop.
        while (g_variant_iter_loop(names, "&s", &name)) {
            if (g_strcmp0(name, kGeoClueName) == 0) found = true;
        }
        g_variant_iter_free(names);
        g_variant_unref(reply);
        if (found) break;
    }
    g_object_unref(bus);
    return found;
}

void GeoClueLocationManager::startClient() {
    // client_ is set before anything can fail, so later calls do not retry a failed start, and the
    // status stays Restricted.
    if (client_) return;
    client_ = std::make_shared<Client>();
    client_->owner = this;
    GError* error = nullptr;
    GDBusProxy* manager = g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE,
                                                        nullptr, kGeoClueName, kManagerPath,
                                                        kManagerInterface, nullptr, &error);
    GVariant* reply =
        manager ? g_dbus_proxy_call_sync(manager, "GetClient", nullptr, G_DBUS_CALL_FLAGS_NONE,
                                         kCallTimeout, nullptr, &error)
                : nullptr;
    if (manager) g_object_unref(manager);
    // A failure to make the manager proxy and a failed GetClient both end here; `error` holds
    // whichever occurred.
    if (!reply) {
        Log::format("GeoClue: no client: {}", error ? error->message : "");
        if (error) g_error_free(error);
        state().changeAuthorizationStatus(AuthorizationStatus::Restricted);
        return;
    }
    const char* path = nullptr;
    // "&o" borrows the path from the reply, so it is used before the reply is unreffed.
    g_variant_get(reply, "(&o)", &path);
    client_->client =
        g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_NONE, nullptr,
                                      kGeoClueName, path, kClientInterface, nullptr, &error);
    g_variant_unref(reply);
    if (!client_->client) {
        Log::format("GeoClue: no client proxy: {}", error ? error->message : "");
        if (error) g_error_free(error);
        state().changeAuthorizationStatus(AuthorizationStatus::Restricted);
        return;
    }
    setProperty(client_->client, "DesktopId", g_variant_new_string(desktopId_.c_str()));
    setProperty(client_->client, "RequestedAccuracyLevel",
                g_variant_new_uint32(kAccuracyLevelCity));
    // The desired accuracy in metres becomes the threshold, truncated: 1000.5 becomes 1000.
    setProperty(client_->client, "DistanceThreshold",
                g_variant_new_uint32(static_cast<guint32>(desiredAccuracy())));
    Client* client = client_.get();
    // The handler keeps a raw Client pointer and is connected to that Client's own proxy.
    connectSignal<void(const char*, const char*, GVariant*)>(
        client_->client, "g-signal",
        [client](const char*, const char* signal, GVariant* parameters) {
            if (g_strcmp0(signal, "LocationUpdated") != 0) return;
            const char* old = nullptr;
            const char* current = nullptr;
            g_variant_get(parameters, "(&o&o)", &old, &current);
            client->locationUpdated(current);
        });
    // A heap weak_ptr carries the Client into the reply; the callback takes ownership of it and
    // frees it on every path. It has expired if client_ was destroyed before the reply arrived.
    auto* weak = new std::weak_ptr<Client>(client_);
    // -1 uses the D-Bus default timeout rather than kCallTimeout.
    g_dbus_proxy_call(
        client_->client, "Start", nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<Client>> weakClient(
                static_cast<std::weak_ptr<Client>*>(data));
            GError* startError = nullptr;
            GVariant* answer = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &startError);
            const auto liveClient = weakClient->lock();
            if (answer) g_variant_unref(answer);
            // The client or the manager is gone, so the reply is discarded.
            if (!liveClient || !liveClient->owner) {
                if (startError) g_error_free(startError);
                return;
            }
            if (startError) {
                // Example: an error whose remote name ends in AccessDenied gives Denied; any other
                // error, remote or local, gives Restricted.
                const bool denied =
                    g_dbus_error_is_remote_error(startError) &&
                    g_str_has_suffix(g_dbus_error_get_remote_error(startError), "AccessDenied");
                Log::format("GeoClue: not started: {}", startError->message);
                g_error_free(startError);
                liveClient->owner->state().changeAuthorizationStatus(
                    denied ? AuthorizationStatus::Denied : AuthorizationStatus::Restricted);
                return;
            }
            // Marked as started so that the Client's destructor sends Stop.
            liveClient->started = true;
            liveClient->owner->state().changeAuthorizationStatus(
                AuthorizationStatus::AuthorizedWhenInUse);
        },
        weak);
}

void GeoClueLocationManager::requestWhenInUseAuthorization() {
    // The state records the request first; startClient does nothing after its first call.
    ComposedLocationManager::requestWhenInUseAuthorization();
    startClient();
}

void GeoClueLocationManager::startUpdatingLocation() {
    ComposedLocationManager::startUpdatingLocation();
    startClient();
}

void GeoClueLocationManager::startMonitoringSignificantLocationChanges() {
    ComposedLocationManager::startMonitoringSignificantLocationChanges();
    startClient();
}

std::shared_ptr<LocationManager> makeDesktopLocationManager(MainQueue& mainQueue,
                                                            UserDefaults& defaults,
                                                            const std::string& desktopId) {
    // GeoClue is probed once, here. A system without it uses the settings position for the whole
    // life of the manager.
    if (GeoClueLocationManager::available()) {
        return std::make_shared<GeoClueLocationManager>(mainQueue, desktopId);
    }
    return std::make_shared<SettingsLocationManager>(mainQueue, defaults);
}

}  // namespace ulvo
