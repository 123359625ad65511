/*
 * Builds the visit segments of each hit from counters kept in the user defaults. The constructor
 * records this use's date, makes sure a launch count exists and marks a first launch.
 * appendSegments calls the flag, date, days-since-last-use, launch-count and crash helpers in that
 * order; each checks its own counter under mutex_ and writes changes with synchronize(). Once
 * settledLocked() holds, a hit skips the helpers and gets only "&lch=0" and the date.
 */
#include "ATiOSLib/ATVisitCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "ATiOSLib/ATCrashFile.h"
#include "base/Mutex.h"

namespace ulvo {

namespace {

// User-defaults keys.
constexpr const char* kAlreadyLaunchedKey = "appAlreadyLaunched";
constexpr const char* kSentCountKey = "sentCount";
constexpr const char* kFirstLaunchDateKey = "firstLaunchDate";
constexpr const char* kLastUseDateKey = "lastUseDate";
constexpr const char* kLaunchCountKey = "ATLaunchCount";

}  // namespace

ATVisitCounter::ATVisitCounter(const ATServices& services)
    : defaults_(services.defaults), clock_(services.clock), home_(services.home) {
    // Runs first, so oldLastUseDate_ holds the previous process's date before this launch
    // overwrites it.
    saveLastUseDate();
    UserDefaults& defaults = *defaults_;
    if (!defaults.objectForKey(kLaunchCountKey).isNumber()) {
        defaults.setObject(Value(0), kLaunchCountKey);
        defaults.synchronize();
    }
    // A first launch is one where the already-launched flag was never stored; sentCount_ then
    // stays 0.
    isFirstLaunch_ = !checkFirstAppUsage();
    if (isFirstLaunch_) {
        saveFirstLaunchDate();
        defaults.setObject(Value(true), kAlreadyLaunchedKey);
        defaults.synchronize();
    } else {
        // A negative stored count is clamped to 0 before the unsigned cast.
        sentCount_ =
            static_cast<unsigned>(std::max<std::int64_t>(0, defaults.integerForKey(kSentCountKey)));
    }
}

void ATVisitCounter::appendSegments(std::string& url) {
    bool settled = false;
    {
        const MutexLock lock(mutex_);
        // The lock is released before the helpers run, because each of them locks mutex_ itself.
        settled = settledLocked();
    }
    if (settled) {
        url += "&lch=0";
        url += firstLaunchDate();
        return;
    }
    url += firstLaunchFlag();
    url += firstLaunchDate();
    url += computeDSLU();
    url += computeLC();
    url += computeCrash();
    const MutexLock lock(mutex_);
    // Stops at 2, the only value the checks compare against.
    if (hitCount_ < 2) ++hitCount_;
}

std::string ATVisitCounter::firstLaunchFlag() {
    const MutexLock lock(mutex_);
    // sentCount_ is stored and reloaded at construction, so only the first two calls across
    // processes return "&lch=1".
    if (sentCount_ >= 2) return "&lch=0";
    ++sentCount_;
    defaults_->setObject(Value(sentCount_), kSentCountKey);
    defaults_->synchronize();
    return "&lch=1";
}

std::string ATVisitCounter::firstLaunchDate() const {
    const auto stored = defaults_->stringForKey(kFirstLaunchDateKey);
    return stored ? "&fld=" + *stored : std::string();
}

std::string ATVisitCounter::computeDSLU() {
    std::optional<Date> old;
    {
        const MutexLock lock(mutex_);
        if (!oldLastUseDate_ || hitCount_ >= 2) return {};
        old = oldLastUseDate_;
    }
    const auto last = defaults_->objectForKey(kLastUseDateKey).asDate();
    if (!last) return {};
    // Whole days, truncated: 36 hours between the old date and the one stored at this launch give
    // "&dslu=1".
    const auto days =
        static_cast<long long>((last->secondsSince1970 - old->secondsSince1970) / 86400);
    return "&dslu=" + std::to_string(days);
}

std::string ATVisitCounter::computeLC() {
    const MutexLock lock(mutex_);
    // Once counted and past the first two hits, the count is no longer sent.
    if (launchCountIncremented_ && hitCount_ >= 2) return {};
    UserDefaults& defaults = *defaults_;
    std::int64_t count = defaults.integerForKey(kLaunchCountKey);
    // Raised once per process: a stored 4 becomes 5, and the first two hits send "&lc=5".
    if (!launchCountIncremented_) {
        launchCountIncremented_ = true;
        ++count;
        defaults.setObject(Value(static_cast<long long>(count)), kLaunchCountKey);
        defaults.synchronize();
    }
    if (hitCount_ >= 2) return {};
    return "&lc=" + std::to_string(count);
}

std::string ATVisitCounter::computeCrash() {
    // Only this process writes the file after its first look (a crash ends
    // the process), so later hits need not read it again.
    {
        const MutexLock lock(mutex_);
        if (crashChecked_) return {};
        crashChecked_ = true;
    }
    const auto content = ATCrashFile::content(home_);
    // A "1" mark is reported once and reset; a missing file is created as "0"; any other content
    // is left alone.
    if (content && *content == "1") {
        ATCrashFile::write(home_, "0");
        return "&crash=1";
    }
    if (!content) ATCrashFile::write(home_, "0");
    return {};
}

bool ATVisitCounter::checkFirstAppUsage() const {
    return defaults_->boolForKey(kAlreadyLaunchedKey);
}

void ATVisitCounter::saveFirstLaunchDate() {
    UserDefaults& defaults = *defaults_;
    // The first date stored is never replaced.
    if (defaults.stringForKey(kFirstLaunchDateKey)) return;
    // The calendar year ("yyyy"), not the week-based one.
    const auto seconds = static_cast<std::time_t>(std::floor(clock_->now().secondsSince1970));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[48];
    // Fixed-width year, month and day, so the text sorts the way the dates do.
    std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    defaults.setObject(Value(std::string(text)), kFirstLaunchDateKey);
    defaults.synchronize();
}

void ATVisitCounter::saveLastUseDate() {
    UserDefaults& defaults = *defaults_;
    const auto old = defaults.objectForKey(kLastUseDateKey).asDate();
    {
        const MutexLock lock(mutex_);
        oldLastUseDate_ = old;
    }
    defaults.setObject(Value(clock_->now()), kLastUseDateKey);
    defaults.synchronize();
}

}  // namespace ulvo
