// Crash reporting, an outside service: started first at launch with its
// kits. The program relies only on start() being callable once, early.
#pragma once

#include <string>
#include <vector>

namespace ulvo {

class CrashReporting {
  public:
    virtual ~CrashReporting() = default;
    // Starts reporting with the named kits (the app passes one).
    virtual void start(const std::vector<std::string>& kits) = 0;
    virtual bool isStarted() const = 0;
};

}  // namespace ulvo
