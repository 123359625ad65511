// Wraps the location service: asks for permission, follows permission
// changes (starting or stopping updates, reporting each change once to
// tracking and remembering the last status across launches), and hands the
// first fix of each update run to its delegate (the home page).
#pragma once

#include <memory>
#include <optional>

#include "platform/LocationManager.h"
#include "platform/Platform.h"
#include "weather/WZCoreLocationControllerDelegate.h"

namespace ulvo {

class WZCoreLocationController final
    : public LocationManagerDelegate,
      public std::enable_shared_from_this<WZCoreLocationController> {
  public:
    static constexpr const char* kLatestStatusKey = "LetestAuthorisationStatus";

    // Becomes the manager's delegate and asks for kilometre accuracy.
    static std::shared_ptr<WZCoreLocationController> create(
        std::shared_ptr<LocationManager> manager, Platform& platform);

    void requestLocation();
    int latestAuthorisationStatus() const;
    void setLatestAuthorisationStatus(int status);

    LocationManager& locMgr() const { return *manager_; }
    void setDelegate(std::weak_ptr<WZCoreLocationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // LocationManagerDelegate
    void didChangeAuthorizationStatus(LocationManager& manager,
                                      AuthorizationStatus status) override;
    void didUpdateToLocation(LocationManager& manager, const Location& location,
                             const std::optional<Location>& previous) override;
    void didFailWithError(LocationManager& manager, const Error& error) override;

  private:
    WZCoreLocationController(std::shared_ptr<LocationManager> manager, Platform& platform);

    std::shared_ptr<LocationManager> manager_;
    Platform& platform_;
    std::weak_ptr<WZCoreLocationControllerDelegate> delegate_;
};

}  // namespace ulvo
