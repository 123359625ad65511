// The stand-in for the Answers service until the crash-reporting SDK is
// wired in: one log line per event.
#pragma once

#include "tracking/AnswersService.h"

namespace ulvo {

class LoggingAnswersService final : public AnswersService {
  public:
    // Logs: answers: custom event "<name>" attributes <description or (none)>
    void logCustomEventWithName(const std::string& name, const Value& customAttributes) override;
};

}  // namespace ulvo
