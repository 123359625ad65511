/*
 * Routes events from screens and services to every registered adapter, after an optional
 * diagnostic tap. Adding or removing an adapter, or setting the tap, copies the current Routes,
 * changes the copy and publishes it whole. A delivery reads one published snapshot, so it reaches
 * exactly the adapters that were present when it started.
 */
#include "tracking/WZTrackingManager.h"

#include <algorithm>
#include <exception>

#include "platform/Log.h"

namespace ulvo {

WZTrackingManager::WZTrackingManager() = default;

std::shared_ptr<WZTrackingManager> WZTrackingManager::defaultManager(Platform& platform) {
    return platform.shared<WZTrackingManager>([] { return std::make_shared<WZTrackingManager>(); });
}

void WZTrackingManager::addAdapter(std::shared_ptr<WZTrackingAdapter> adapter) {
    // A null adapter is ignored, so adapters in the list are never null.
    if (!adapter) return;
    routes_.update([&](const Routes& current) {
        Routes next = current;
        next.adapters.push_back(adapter);
        return next;
    });
}

void WZTrackingManager::removeAdapterWithIdentifier(const std::string& identifier) {
    routes_.update([&](const Routes& current) {
        Routes next = current;
        // Every adapter whose identifier matches is removed; if none match, the list is
        // republished unchanged.
        std::erase_if(next.adapters, [&](const auto& adapter) {
            return adapter->adapterIdentifier() == identifier;
        });
        return next;
    });
}

void WZTrackingManager::setEventTap(EventTap tap) {
    // Replaces only the tap and keeps the adapters. An empty function turns the tap off, because
    // delivery checks it before calling.
    routes_.update([&](const Routes& current) { return Routes{std::move(tap), current.adapters}; });
}

// The tap sees the event first, then each adapter in the order it was added.
void WZTrackingManager::trackEventWithName(const std::string& name, const Value& properties) {
    const auto routes = routes_.read();
    if (routes->tap) routes->tap(name, properties);
    for (const auto& adapter : routes->adapters)
        adapter->trackEventWithName(name, properties);
}

}  // namespace ulvo
