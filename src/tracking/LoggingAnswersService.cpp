/*
 * Stands in for the Answers service by writing each event's name and attribute description to the
 * log, or "(none)" when absent.
 */
#include "tracking/LoggingAnswersService.h"

#include "platform/Log.h"

namespace ulvo {

void LoggingAnswersService::logCustomEventWithName(const std::string& name,
                                                   const Value& customAttributes) {
    Log::format(
        "answers: custom event \"{}\" attributes {}", name,
        customAttributes.isAbsent() ? std::string("(none)") : customAttributes.description());
}

}  // namespace ulvo
