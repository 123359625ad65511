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
    if (!adapter) return;
    adapters_.update([&](const AdapterList& current) {
        AdapterList next = current;
        next.push_back(adapter);
        return next;
    });
}

void WZTrackingManager::removeAdapterWithIdentifier(const std::string& identifier) {
    adapters_.update([&](const AdapterList& current) {
        AdapterList next = current;
        std::erase_if(
            next, [&](const auto& adapter) { return adapter->adapterIdentifier() == identifier; });
        return next;
    });
}

void WZTrackingManager::trackEventWithName(const std::string& name, const Value& properties) {
    if (const auto& tap = tap_.load()) tap(name, properties);
    for (const auto& adapter : adapters_.load())
        adapter->trackEventWithName(name, properties);
}

}  // namespace ulvo
