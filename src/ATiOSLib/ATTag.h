// The XITI tag: one per process. Turns a page and its parameters into a hit
// URL on the XITI collection server, with the visit parameters (first
// launch, days since last use, launch count, crash flag), the device
// parameters and the client identifier, and queues it on the serial hit
// queue, where ATTagOperation sends or stores it.
//
// A front over the pieces that do the work: ATHitBuilder (the hit's text),
// ATVisitCounter (the visit parameters), ATCrashFile (the crash flag),
// ATOfflineReplay (stored hits on their way back) and ATTranscript (the
// debug transcript).
//
// Thread-safe. The tag's lock (`lock()`) is held while the offline store is
// checked and a hit queued, around offline writes and around the explicit
// flush; `stateMutex_` guards the settings marked so. Lock order: the tag's
// lock, then the replay's, then the offline store's (a flush reads the
// stored hits); the tag's lock, then the hit queue's (hits are queued under
// it); `stateMutex_`, then the user defaults' (the client identifier is
// stored under it). The pieces' own locks come after these.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ATiOSLib/ATHit.h"
#include "ATiOSLib/ATHitBuilder.h"
#include "ATiOSLib/ATPhoneInformations.h"
#include "ATiOSLib/ATServices.h"
#include "base/Mutex.h"
#include "base/Value.h"
#include "platform/HttpRequestHandle.h"
#include "platform/OperationQueue.h"
#include "platform/PendingWork.h"

namespace ulvo {

class ATDbHelper;
class ATOfflineReplay;
class ATTagOperation;
class ATTranscript;
class ATVisitCounter;
class Platform;

// The class-wide settings of the tag, one set per platform.
struct ATTagClassSettings {
    std::atomic<bool> hashUserId{false};
};

// The outside NuggAd prediction component. It answers through the tag's
// notify(): kind 0 success, 1 failure, 2 first call.
class ATNuggAdPredictor {
  public:
    virtual ~ATNuggAdPredictor() = default;
    virtual void retrievePrediction() = 0;
    virtual void retrievePredictionWithReferrerContent(int content, int style) = 0;
};

class ATTag {
  public:
    static constexpr const char* kVersion = ATHitBuilder::kVersion;
    // Bundle information keys.
    static constexpr const char* kSubDomainKey = "ATTagInfoSubDomain";
    static constexpr const char* kSiteIdKey = "ATTagInfoSiteId";
    // The collection domain suffix, appended to the sub-domain as it is
    // (host suffix and optional port).
    static constexpr const char* kLogDomainKey = "ATTagInfoLogDomain";
    static constexpr const char* kDefaultLogDomain = ".xiti.com";
    // NuggAd notifications.
    static constexpr const char* kNuggAdRequestSuccess = "NuggAdRequestSuccess";
    static constexpr const char* kNuggAdRequestFailure = "NuggAdRequestFailure";
    static constexpr const char* kNuggAdRequestFirstCall = "NuggAdRequestFirstCall";

    // The platform's tag, made on first use by fromBundle with the
    // platform's services, offline store and class-wide settings.
    static std::shared_ptr<ATTag> sharedATTag(Platform& platform);
    // A tag for the site of the bundle information. Raises ATException when
    // the sub-domain or the site is missing.
    static std::shared_ptr<ATTag> fromBundle(ATServices services,
                                             std::shared_ptr<ATDbHelper> database,
                                             std::shared_ptr<ATTagClassSettings> classSettings);

    ATTag(ATServices services, std::shared_ptr<ATDbHelper> database,
          std::shared_ptr<ATTagClassSettings> classSettings, std::string subDomain,
          std::string siteId, std::string logDomain = kDefaultLogDomain);
    // Runs every queued hit first.
    ~ATTag();
    ATTag(const ATTag&) = delete;
    ATTag& operator=(const ATTag&) = delete;

    // Building and queuing hits.
    void tagPage(const std::string& page);
    void tagPage(const std::string& page, const Dictionary& dictionary);
    void tagWithDefaultPath(const std::string& parameters, const Dictionary* otherParameters);
    void launchRequest(const std::string& parameters);
    // The hit that tagPage would queue now, built the same way (the visit
    // bookkeeping moves on) but not queued.
    std::string hitForPage(const std::string& page, const Dictionary* dictionary);
    // "&key=value" for every non-empty text value, escaped; empty when none.
    std::string urlParamsWithDictionary(const Dictionary& dictionary) const;

    // Identity and settings.
    std::string getUniqueId();
    bool doNotTrack() const;
    void setDoNotTrack(bool doNotTrack);
    bool debug() const { return debug_; }
    void setDebug(bool debug) { debug_ = debug; }
    int offlineMode() const { return offlineMode_; }
    void setOfflineMode(int mode) { offlineMode_ = mode; }
    void setModeHttps(bool https);
    std::string protocolUrl() const;
    bool bgTaskEnabled() const { return bgTaskEnabled_; }
    void setBgTaskEnabled(bool enabled) { bgTaskEnabled_ = enabled; }
    bool isPerformingBackgroundFetch() const { return performingBackgroundFetch_; }
    void setPerformingBackgroundFetch(bool fetching) { performingBackgroundFetch_ = fetching; }
    static bool hashUserId(Platform& platform);
    static void setHashUserId(bool hash, Platform& platform);

    const std::string& subdomain() const;
    const std::string& logDomain() const;
    const std::string& siteId() const;
    const ATPhoneInformations::Parameters& phoneInfos() const { return phoneInfos_; }

    // Visit bookkeeping: each segment is computed anew for every hit.
    std::string firstLaunchFlag();
    std::string firstLaunchDate() const;
    std::string computeDSLU();
    std::string computeLC();
    std::string computeCrash();
    bool checkFirstAppUsage() const;
    bool isFirstLaunch() const;
    void saveFirstLaunchDate();
    void saveLastUseDate();

    // The crash flag file of the app home, Documents/ATCrash.txt: "1" after
    // a crash.
    static void writeToCrashFile(const std::string& text, const AppHome& home);
    static std::optional<std::string> crashFileContent(const AppHome& home);
    // Installs handlers that mark the file on an uncaught exception or a
    // fatal signal, then end the process.
    static void handleCrash(const AppHome& home);

    // The offline store.
    void loadOfflineHits();
    void sendNow();
    void loadOfflineHitsToOperationQueue(const std::vector<ATHit>& hits);
    void loadOfflineHitsToOperationQueueSendNow(const std::vector<ATHit>& hits);
    void deleteHitsOffline(int count);
    int getNbHitsOffline();
    std::optional<Date> getDateFromHit(int index);
    // Stores a hit, except in offline mode 0.
    void saveOfflineHit(const std::string& hit);
    // A replayed row's hit was delivered or dropped (`remove`), or failed
    // again and stays stored.
    void settleReplayedHit(const ATHit& hit, bool remove);

    // NuggAd and TV tracking.
    void notify(unsigned kind, const Value& data, const void* source);
    void setNuggAdSharedInstance(std::shared_ptr<ATNuggAdPredictor> predictor);
    std::shared_ptr<ATNuggAdPredictor> nuggAdSharedInstance() const;
    bool nuggAdRequestFirstCall() const { return nuggAdRequestFirstCall_; }
    void setTVTUrl(const std::string& url);
    std::string TVTUrl() const;
    void setTVTVisitDuration(const std::string& minutes);
    std::string TVTVisitDuration() const;
    std::uint8_t TVTVisitOver() const { return TVTVisitOver_; }
    void setTVTVisitOver(std::uint8_t over) { TVTVisitOver_ = over; }
    // The TV tracking partner's request out; the tag that goes cancels it.
    void setTVTRequest(HttpRequestHandle request);

    // The hit queue, the debug transcript, the lock, the services.
    OperationQueue& operationQueue() { return *operationQueue_; }
    void addOperation(std::shared_ptr<ATTagOperation> operation);
    std::string output() const;
    void appendOutput(std::string_view text);
    RecursiveMutex& lock() RETURN_CAPABILITY(lock_) { return lock_; }
    const ATServices& services() const { return services_; }
    ATDbHelper& database() const { return *database_; }

  private:
    std::string composeHit(const std::string& parameters);
    std::string parametersWithTime(const std::string& parameters,
                                   const Dictionary* otherParameters) const;
    void sendHitsOffline(bool sendNow);
    void loadOfflineHitsToQueue(const std::vector<ATHit>& hits, bool sendNow);

    const ATServices services_;
    const std::shared_ptr<ATDbHelper> database_;
    const ATPhoneInformations::Parameters phoneInfos_;
    const std::unique_ptr<const ATHitBuilder> builder_;
    const std::shared_ptr<ATTagClassSettings> classSettings_;
    const std::unique_ptr<ATTranscript> transcript_;
    const std::unique_ptr<ATOfflineReplay> replay_;
    // Made once the client identifier exists, as the stored values of a
    // first launch were always written in that order.
    std::unique_ptr<ATVisitCounter> visits_;
    std::atomic<int> offlineMode_{0};
    std::atomic<bool> debug_{false};
    std::atomic<bool> bgTaskEnabled_{true};
    std::atomic<bool> performingBackgroundFetch_{false};
    std::atomic<bool> nuggAdRequestFirstCall_{false};
    std::atomic<std::uint8_t> TVTVisitOver_{0};

    RecursiveMutex lock_;
    std::atomic<bool> https_{false};
    mutable Mutex stateMutex_;
    std::string uniqueId_ GUARDED_BY(stateMutex_);
    std::shared_ptr<ATNuggAdPredictor> nuggAdSharedInstance_ GUARDED_BY(stateMutex_);
    std::string TVTVisitDuration_ GUARDED_BY(stateMutex_);
    std::string TVTUrl_ GUARDED_BY(stateMutex_);
    HttpRequestHandle TVTRequest_ GUARDED_BY(stateMutex_);

    // Last, so it is emptied first: queued hits still use the tag.
    std::unique_ptr<OperationQueue> operationQueue_;
    PendingWork::Registration queuedHits_;
};

}  // namespace ulvo
