// Crash reporting on Linux: installs handlers for the fatal signals that
// write a short report (signal and backtrace) to a file in a reports folder,
// then let the process die as it would have. This is where a real reporter
// would plug in; nothing is uploaded.
#pragma once

#include <filesystem>

#include "platform/CrashReporting.h"

namespace ulvo {

class SignalCrashReporter final : public CrashReporting {
  public:
    explicit SignalCrashReporter(std::filesystem::path reportsFolder);
    void start(const std::vector<std::string>& kits) override;
    bool isStarted() const override { return started_; }

  private:
    std::filesystem::path folder_;
    bool started_ = false;
};

}  // namespace ulvo
