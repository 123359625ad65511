// The geo/beacon audience SDK, seen from the application: it is configured
// once, collects beacon events while told to, and answers requests for the
// audiences and geotags of this device. The SDK itself is outside this
// program; NullAudienceSdk stands in for it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Value.h"

namespace ulvo {

struct AudienceConfiguration {
    int pinningMode = 0;   // the SDK's certificate pinning mode
    std::string apiToken;  // a UUID in its text form
    bool suppressBluetoothAccuracyAlert = false;
    bool askForLocationPermission = true;
};

class BeaconCollector {
  public:
    // Gets one trigger event (a dictionary; "target" holds a JSON text).
    using TriggerHandler = std::function<void(const Value& event)>;

    virtual ~BeaconCollector() = default;
    virtual void startCollecting() = 0;
    virtual void stopCollecting() = 0;
    // Whether collection runs (between a start and a stop).
    virtual bool isCollecting() const = 0;
    virtual void setTriggerHandler(TriggerHandler handler) = 0;
};

class AudienceClient {
  public:
    // A result dictionary; its "tags" member is a list of tag texts.
    using Completion = std::function<void(const Value& result)>;

    virtual ~AudienceClient() = default;
    // Calls `completion` once, on the main queue.
    virtual void audiencesAndGeotags(Completion completion) = 0;
};

class AudienceSdk {
  public:
    virtual ~AudienceSdk() = default;
    virtual std::shared_ptr<BeaconCollector> makeBeaconCollector(
        const AudienceConfiguration& configuration) = 0;
    virtual std::shared_ptr<AudienceClient> makeAudienceClient(const std::string& apiToken) = 0;
};

}  // namespace ulvo
