// Location on the desktop. With GeoClue 2 on the system bus, positions come
// from it: the when-in-use request starts a GeoClue client, and GeoClue's
// answer (its agent may ask the user) makes the status authorised or denied.
// Without it, the position is the one the user entered in the app's
// settings page: the status stays "not determined" until one is set, and is
// "authorised when in use" from then on. Fixes reach the delegate only while
// updates or significant-change monitoring run, as on the phone.
//
// Both keep their state in a HeadlessLocationManager (status, what runs,
// gating of fixes) and pass its callbacks on as their own.
#pragma once

#include <memory>
#include <optional>

#include "platform/LocationManager.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/headless/HeadlessLocationManager.h"

namespace ulvo {

// User-defaults keys of the position entered in the settings page.
inline constexpr const char* kDesktopLatitudeKey = "UlvoDesktopLatitude";
inline constexpr const char* kDesktopLongitudeKey = "UlvoDesktopLongitude";

// The stored position, if both parts are there and in range.
std::optional<Location> settingsPosition(const UserDefaults& defaults);
// Stores a position (absent: forgets it) and writes the defaults.
void storeSettingsPosition(UserDefaults& defaults, const std::optional<Location>& location);

class ComposedLocationManager : public LocationManager {
  public:
    explicit ComposedLocationManager(MainQueue& mainQueue, AuthorizationStatus status);
    ~ComposedLocationManager() override;

    bool locationServicesEnabled() const override { return state_->locationServicesEnabled(); }
    AuthorizationStatus authorizationStatus() const override {
        return state_->authorizationStatus();
    }
    bool supportsWhenInUseAuthorization() const override { return true; }
    void requestWhenInUseAuthorization() override { state_->requestWhenInUseAuthorization(); }
    void startUpdatingLocation() override { state_->startUpdatingLocation(); }
    void stopUpdatingLocation() override { state_->stopUpdatingLocation(); }
    void startMonitoringSignificantLocationChanges() override {
        state_->startMonitoringSignificantLocationChanges();
    }
    void stopMonitoringSignificantLocationChanges() override {
        state_->stopMonitoringSignificantLocationChanges();
    }
    void setDesiredAccuracy(double metres) override { state_->setDesiredAccuracy(metres); }
    double desiredAccuracy() const override { return state_->desiredAccuracy(); }
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override;

    bool isUpdatingLocation() const { return state_->isUpdatingLocation(); }
    bool isMonitoringSignificantChanges() const { return state_->isMonitoringSignificantChanges(); }

  protected:
    HeadlessLocationManager& state() { return *state_; }
    MainQueue& mainQueue() { return mainQueue_; }

  private:
    class Forwarder;
    MainQueue& mainQueue_;
    std::unique_ptr<HeadlessLocationManager> state_;
    std::shared_ptr<Forwarder> forwarder_;
};

class SettingsLocationManager final : public ComposedLocationManager {
  public:
    SettingsLocationManager(MainQueue& mainQueue, UserDefaults& defaults);
    ~SettingsLocationManager() override;

    // Updates deliver the stored position (soon after, on the main queue).
    void startUpdatingLocation() override;
    // The settings page stored a new position (or forgot it): the status
    // follows, and a running update or monitoring gets the new fix.
    void positionChanged();

  private:
    void deliverStoredPosition();

    UserDefaults& defaults_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class GeoClueLocationManager final : public ComposedLocationManager {
  public:
    // `desktopId`: the desktop entry name GeoClue shows the user.
    GeoClueLocationManager(MainQueue& mainQueue, std::string desktopId);
    ~GeoClueLocationManager() override;

    // Starts the GeoClue client; its answer sets the status.
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation() override;
    void startMonitoringSignificantLocationChanges() override;

    // Whether the system bus offers GeoClue 2 (owned or activatable).
    static bool available();

    struct Client;

  private:
    void startClient();

    std::string desktopId_;
    std::shared_ptr<Client> client_;
};

// GeoClue when the system has it, else the settings position.
std::shared_ptr<LocationManager> makeDesktopLocationManager(MainQueue& mainQueue,
                                                            UserDefaults& defaults,
                                                            const std::string& desktopId);

}  // namespace ulvo
