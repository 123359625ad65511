/*
 * Maps the four tracking-manager lifecycle events to fixed Answers event names and forwards only
 * those to the AnswersService. When no service is given, it uses LoggingAnswersService. The event
 * properties pass through unchanged as the custom attributes. authorizedLocationStatus turns a
 * numeric location authorisation code into its display text.
 */
#include "tracking/WZAnswerTrackingAdapter.h"

#include "tracking/LoggingAnswersService.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {

WZAnswerTrackingAdapter::WZAnswerTrackingAdapter(std::shared_ptr<AnswersService> answers)
    : answers_(answers ? std::move(answers) : std::make_shared<LoggingAnswersService>()),
      eventsMap_{
          {kWZTrackingManagerApplicationDidBecomeActive, "Open App"},
          {kWZTrackingManagerApplicationDidEnterForeground, "Foreground App"},
          {kWZTrackingManagerApplicationDidEnterBackground, "Background App"},
          {kWZTrackingManagerApplicationWillTerminate, "Terminate App"},
      } {}

std::optional<std::string> WZAnswerTrackingAdapter::mapEventToAnswerEvent(
    const std::string& name) const {
    const auto it = eventsMap_.find(name);
    // An unmapped event yields nothing, and trackEventWithName then drops it.
    if (it == eventsMap_.end()) return std::nullopt;
    return it->second;
}

void WZAnswerTrackingAdapter::logCustomEventWithName(const std::string& name,
                                                     const Value& attributes) {
    answers_->logCustomEventWithName(name, attributes);
}

std::string WZAnswerTrackingAdapter::authorizedLocationStatus(std::int64_t status) {
    switch (status) {
        case 0:
            return "Not Determined";
        case 1:
            return "Restricted";
        case 2:
            return "Denied";
        case 3:
            return "Authorize Always";
        case 4:
            return "When in use";
        default:
            return "Unknown";
    }
}

// For example, the did-enter-background event is sent as "Background App" with the same
// properties.
void WZAnswerTrackingAdapter::trackEventWithName(const std::string& name, const Value& properties) {
    const auto answersName = mapEventToAnswerEvent(name);
    if (!answersName) return;
    logCustomEventWithName(*answersName, properties);
}

}  // namespace ulvo
