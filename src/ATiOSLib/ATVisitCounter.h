// The visit bookkeeping of the XITI tag, kept in the user defaults: first
// launch, first launch date, days since last use, launch count and the crash
// flag of the process before. Each hit carries the segments as they stand
// for it; the first two hits of a process carry the most.
//
// Thread-safe: `mutex_` guards the counters below it; the user defaults have
// their own lock, taken inside it (never the other way round).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ATiOSLib/ATServices.h"
#include "base/Mutex.h"
#include "base/Value.h"

namespace ulvo {

class ATVisitCounter {
  public:
    // A new process: stores this use's date, sets up the launch count and,
    // on the first launch ever, the first launch date.
    explicit ATVisitCounter(const ATServices& services);
    ATVisitCounter(const ATVisitCounter&) = delete;
    ATVisitCounter& operator=(const ATVisitCounter&) = delete;

    // The visit segments of the next hit, appended to `url` in the order
    // the collector expects ("&lch", "&fld", "&dslu", "&lc", "&crash"); the
    // hit is counted.
    void appendSegments(std::string& url);

    // Each segment on its own (the hit is not counted).
    std::string firstLaunchFlag();
    std::string firstLaunchDate() const;
    std::string computeDSLU();
    std::string computeLC();
    std::string computeCrash();

    bool checkFirstAppUsage() const;
    bool isFirstLaunch() const { return isFirstLaunch_; }
    void saveFirstLaunchDate();
    void saveLastUseDate();

  private:
    // Past the first hits: only the first-launch flag (and date) still go.
    bool settledLocked() const REQUIRES(mutex_) {
        return sentCount_ >= 2 && hitCount_ >= 2 && launchCountIncremented_ && crashChecked_;
    }

    const std::shared_ptr<UserDefaults> defaults_;
    const std::shared_ptr<Clock> clock_;
    const AppHome home_;  // the crash mark's
    bool isFirstLaunch_ = false;
    mutable Mutex mutex_;
    bool launchCountIncremented_ GUARDED_BY(mutex_) = false;
    bool crashChecked_ GUARDED_BY(mutex_) = false;
    unsigned sentCount_ GUARDED_BY(mutex_) = 0;
    unsigned hitCount_ GUARDED_BY(mutex_) = 0;
    std::optional<Date> oldLastUseDate_ GUARDED_BY(mutex_);
};

}  // namespace ulvo
