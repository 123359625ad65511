/*
 * Plays the location service. setDelegate posts the authorization status to the main queue, while
 * changeAuthorizationStatus, deliverFix and fail call the delegate at once. Fixes go through only
 * while updates or monitoring run, each passed with the fix before it.
 */
#include "platform/headless/HeadlessLocationManager.h"

namespace ulvo {

HeadlessLocationManager::HeadlessLocationManager(MainQueue& mainQueue, AuthorizationStatus status)
    : mainQueue_(mainQueue), status_(status) {}

void HeadlessLocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
    // The posted task holds only a weak copy of alive_, so it returns without touching this if the
    // manager is gone by then. It reads status_ when it runs, so it reports the latest status.
    std::weak_ptr<bool> alive = alive_;
    mainQueue_.post([this, alive] {
        if (alive.expired()) return;
        if (const auto listener = delegate_.lock()) {
            listener->didChangeAuthorizationStatus(*this, status_);
        }
    });
}

void HeadlessLocationManager::changeAuthorizationStatus(AuthorizationStatus status) {
    status_ = status;
    if (const auto delegate = delegate_.lock())
        delegate->didChangeAuthorizationStatus(*this, status);
}

bool HeadlessLocationManager::deliverFix(const Location& location) {
    if (!updating_ && !monitoring_) return false;
    const auto previous = last_;
    last_ = location;
    if (const auto delegate = delegate_.lock()) {
        delegate->didUpdateToLocation(*this, location, previous);
    }
    return true;
}

void HeadlessLocationManager::fail(const Error& error) {
    if (const auto delegate = delegate_.lock()) delegate->didFailWithError(*this, error);
}

}  // namespace ulvo
