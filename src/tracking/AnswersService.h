// The Answers analytics service of the crash-reporting SDK, as far as the
// application uses it: fire-and-forget custom events.
#pragma once

#include <string>

#include "base/Value.h"

namespace ulvo {

class AnswersService {
  public:
    virtual ~AnswersService() = default;
    // `customAttributes` is a dictionary or absent. Returns at once; never
    // reports a failure.
    virtual void logCustomEventWithName(const std::string& name, const Value& customAttributes) = 0;
};

}  // namespace ulvo
