// Reports the application's lifecycle to the Answers service as custom
// events; every other event is ignored.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tracking/AnswersService.h"
#include "tracking/WZTrackingAdapter.h"

namespace ulvo {

class WZAnswerTrackingAdapter final : public WZTrackingAdapter {
  public:
    static constexpr const char* kAdapterIdentifier = "WZAnswerTrackingAdapter";

    // Without a service, events go to the logging stand-in.
    explicit WZAnswerTrackingAdapter(std::shared_ptr<AnswersService> answers = nullptr);

    // The Answers name of a tracking-manager event, if it has one.
    std::optional<std::string> mapEventToAnswerEvent(const std::string& name) const;
    void logCustomEventWithName(const std::string& name, const Value& attributes);
    // The text of a location authorisation status (0 to 4, else "Unknown").
    static std::string authorizedLocationStatus(std::int64_t status);

    void trackEventWithName(const std::string& name, const Value& properties) override;
    std::string adapterIdentifier() const override { return kAdapterIdentifier; }

    const std::map<std::string, std::string, std::less<>>& eventsMap() const { return eventsMap_; }

  private:
    const std::shared_ptr<AnswersService> answers_;
    const std::map<std::string, std::string, std::less<>> eventsMap_;
};

}  // namespace ulvo
