#include "tracking/WZTrackingManager.h"

#include <algorithm>

namespace ulvo {

WZTrackingManager::WZTrackingManager() : adapters_(std::make_shared<const AdapterList>()) {}

std::shared_ptr<WZTrackingManager> WZTrackingManager::defaultManager(Platform& platform) {
    return platform.shared<WZTrackingManager>([] { return std::make_shared<WZTrackingManager>(); });
}

void WZTrackingManager::addAdapter(std::shared_ptr<WZTrackingAdapter> adapter) {
    if (!adapter) return;
    auto next = std::make_shared<AdapterList>(*adapters_.load());
    next->push_back(std::move(adapter));
    adapters_.store(std::move(next));
}

void WZTrackingManager::removeAdapterWithIdentifier(const std::string& identifier) {
    auto next = std::make_shared<AdapterList>(*adapters_.load());
    std::erase_if(*next,
                  [&](const auto& adapter) { return adapter->adapterIdentifier() == identifier; });
    adapters_.store(std::move(next));
}

void WZTrackingManager::trackEventWithName(const std::string& name, const Value& properties) {
    const auto snapshot = adapters_.load();
    for (const auto& adapter : *snapshot)
        adapter->trackEventWithName(name, properties);
}

}  // namespace ulvo
