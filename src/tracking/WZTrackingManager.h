// The one place screens and services report events to. Knows no analytics
// service: hands every event, in order, to each registered adapter.
//
// The adapter list (with the diagnostic tap) is an immutable snapshot
// replaced as a whole: delivery reads one snapshot and takes no lock, so a
// change during a delivery does not disturb it. A removed adapter is released
// once no delivery still holds the snapshot that had it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/PublishedValue.h"
#include "base/Value.h"
#include "platform/Platform.h"
#include "tracking/WZTrackingAdapter.h"

namespace ulvo {

// Event names (the catalogue of the application).
inline constexpr const char* kWZTrackingManagerApplicationDidBecomeActive =
    "WZTrackingManagerApplicationDidBecomeActive";
inline constexpr const char* kWZTrackingManagerApplicationDidEnterForeground =
    "WZTrackingManagerApplicationDidEnterForeground";
inline constexpr const char* kWZTrackingManagerApplicationDidEnterBackground =
    "WZTrackingManagerApplicationDidEnterBackground";
inline constexpr const char* kWZTrackingManagerApplicationWillTerminate =
    "WZTrackingManagerApplicationWillTerminate";
inline constexpr const char* kWZTrackingManagerLocationDidChangeAuthorizationEvent =
    "WZTrackingManagerLocationDidChangeAuthorizationEvent";
inline constexpr const char* kWZTrackingManagerRequestPermissionsEvent =
    "WZTrackingManagerRequestPermissionsEvent";
inline constexpr const char* kWZTrackingManagerOpenFavouritesEvent =
    "WZTrackingManagerOpenFavouritesEvent";
inline constexpr const char* kWZTrackingManagerButtonPressedEvent =
    "WZTrackingManagerButtonPressedEvent";
inline constexpr const char* kWZTrackingManagerOpenWeatherForecastEvent =
    "WZTrackingManagerOpenWeatherForecastEvent";
inline constexpr const char* kWZTrackingManagerRegisteredGlimrTagsEvent =
    "WZTrackingManagerRegisteredGlimrTagsEvent";
inline constexpr const char* kWZTrackingManagerOpenArticlesEvent =
    "WZTrackingManagerOpenArticlesEvent";
// Sent by the news list under a literal name.
inline constexpr const char* kArticlesEvent = "Articles";

class WZTrackingManager {
  public:
    using AdapterList = std::vector<std::shared_ptr<WZTrackingAdapter>>;

    WZTrackingManager();
    // The shared manager of the current platform, created on first use.
    static std::shared_ptr<WZTrackingManager> defaultManager(Platform& platform);

    // Appends; an adapter added twice receives each event twice.
    void addAdapter(std::shared_ptr<WZTrackingAdapter> adapter);
    // Removes every adapter with this identifier (exact text comparison).
    void removeAdapterWithIdentifier(const std::string& identifier);
    // Hands the event to each adapter of the current snapshot, in order.
    // `properties` is passed on as given (absent stays absent).
    void trackEventWithName(const std::string& name, const Value& properties = {});

    // A diagnostic tap that sees every event before the adapters (the
    // headless driver reports what was tracked). Not an adapter: it is not
    // in the list and cannot be removed by identifier.
    using EventTap = std::function<void(const std::string& name, const Value& properties)>;
    void setEventTap(EventTap tap);

    // The adapters of the current snapshot.
    AdapterList adapters() const { return routes_.read()->adapters; }

  private:
    // What one delivery reads, published together so that it reads once.
    struct Routes {
        EventTap tap;
        AdapterList adapters;
    };

    PublishedValue<Routes> routes_{Routes{}};
};

}  // namespace ulvo
