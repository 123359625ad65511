#include "ATiOSLib/ATTag.h"

#include <cmath>
#include <ctime>
#include <utility>

#include "ATiOSLib/ATCrashRecorder.h"
#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATException.h"
#include "ATiOSLib/ATReachability.h"
#include "ATiOSLib/ATTagOperation.h"
#include "ATiOSLib/ATTools.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace ulvo {

// The class-wide settings of the tag, one set per platform.
struct ATTagClassSettings {
    std::atomic<bool> hashUserId{false};
};

namespace {

// User-defaults keys.
constexpr const char* kIdClientKey = "ATIdclient";
constexpr const char* kDoNotTrackKey = "DoNotTrack";
constexpr const char* kAlreadyLaunchedKey = "appAlreadyLaunched";
constexpr const char* kSentCountKey = "sentCount";
constexpr const char* kFirstLaunchDateKey = "firstLaunchDate";
constexpr const char* kLastUseDateKey = "lastUseDate";
constexpr const char* kLaunchCountKey = "ATLaunchCount";

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
constexpr double kReferenceDateOffset = 978'307'200;

std::shared_ptr<ATTagClassSettings> classSettings(Platform& platform) {
    return platform.shared<ATTagClassSettings>(
        [] { return std::make_shared<ATTagClassSettings>(); });
}

std::tm localTime(Date date) {
    const auto seconds = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace

std::shared_ptr<ATTag> ATTag::sharedATTag(Platform& platform) {
    return platform.shared<ATTag>([&platform] {
        const BundleInfo& bundle = platform.bundle();
        const std::string* subDomain = bundle.objectForKey(kSubDomainKey).asString();
        const std::string* siteId = bundle.objectForKey(kSiteIdKey).asString();
        if (!subDomain || !siteId) {
            std::string message;
            if (!subDomain) {
                message +=
                    "**************************************\nSub Domain nil ! please set a row "
                    "ATTagInfoSubDomain in your info.plist";
            }
            if (!siteId) {
                message +=
                    "\n Site Id nil ! please set a row ATTagInfoSiteId in your "
                    "info.plist/n**************************************";
            }
            throw ATException(kNSInternalInconsistencyException, message);
        }
        const std::string logDomain = bundle.string(kLogDomainKey, kDefaultLogDomain);
        return std::make_shared<ATTag>(platform, *subDomain, *siteId, logDomain);
    });
}

ATTag::ATTag(Platform& platform, std::string subDomain, std::string siteId, std::string logDomain)
    : platform_(platform),
      database_(ATDbHelper::shared(platform)),
      subdomain_(std::move(subDomain)),
      logDomain_(std::move(logDomain)),
      siteId_(std::move(siteId)),
      phoneInfos_(ATPhoneInformations::iPhoneInformationDictionary(platform)),
      classSettings_(classSettings(platform)),
      operationQueue_(std::make_unique<OperationQueue>("ATTag hit queue", 1)),
      queuedHits_(platform.pendingWork().add(
          [queue = operationQueue_.get()] { return queue->operationCount(); })) {
    for (const auto& [key, value] : phoneInfos_) {
        phoneInfoSegment_ += "&" + key + "=" + ATTools::addPercentEscapes(value);
    }
    uniqueId_ = getUniqueId();
    saveLastUseDate();
    UserDefaults& defaults = platform_.defaults();
    const Value launchCount = defaults.objectForKey(kLaunchCountKey);
    if (launchCount.isNumber()) {
        oldLaunchCount_ = defaults.integerForKey(kLaunchCountKey);
    } else {
        defaults.setObject(Value(0), kLaunchCountKey);
        defaults.synchronize();
    }
    isFirstLaunch_ = !checkFirstAppUsage();
    if (isFirstLaunch_) {
        saveFirstLaunchDate();
        sentCount_ = 0;
        defaults.setObject(Value(true), kAlreadyLaunchedKey);
        defaults.synchronize();
    } else {
        sentCount_ =
            static_cast<unsigned>(std::max<std::int64_t>(0, defaults.integerForKey(kSentCountKey)));
    }
}

ATTag::~ATTag() {
    queuedHits_.reset();
    // Its completion sends a hit through the shared tag: it must not run now.
    TVTRequest_.cancel();
    // Queued hits run to their end while the rest of the tag still lives
    // (at a shutdown the HTTP client has stopped: each fails at once, and
    // is stored as any failed hit is).
    operationQueue_.reset();
}

// ---- Building and queuing hits

void ATTag::tagPage(const std::string& page) {
    tagWithDefaultPath("&p=" + page, nullptr);
}

void ATTag::tagPage(const std::string& page, const Dictionary& dictionary) {
    tagWithDefaultPath("&p=" + page, &dictionary);
}

std::string ATTag::timeSegment() const {
    // The medium time style of fr_FR (HH:mm:ss) with each ":" made an "x".
    const std::tm local = localTime(platform_.clock().now());
    char text[48];
    std::snprintf(text, sizeof text, "%02dx%02dx%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string ATTag::parametersWithTime(const std::string& parameters,
                                      const Dictionary* otherParameters) const {
    // A bare "&p=" (no page) is left out; the page then travels in the
    // dictionary.
    std::string text = parameters.size() >= 4 ? parameters : std::string();
    Dictionary dictionary = otherParameters ? *otherParameters : Dictionary{};
    dictionary.insert_or_assign("hl", Value(timeSegment()));
    text += urlParamsWithDictionary(dictionary);
    return text;
}

std::string ATTag::sendTimeSegment() const {
    return "&na=" +
           ATTools::formatSeconds(platform_.clock().now().secondsSince1970 - kReferenceDateOffset);
}

void ATTag::tagWithDefaultPath(const std::string& parameters, const Dictionary* otherParameters) {
    launchRequest(parametersWithTime(parameters, otherParameters));
}

std::string ATTag::hitForPage(const std::string& page, const Dictionary* dictionary) {
    return composeHit(parametersWithTime("&p=" + page, dictionary)) + sendTimeSegment();
}

std::string ATTag::urlParamsWithDictionary(const Dictionary& dictionary) const {
    std::string out;
    const bool hash = classSettings_->hashUserId;
    for (const auto& [key, value] : dictionary) {
        const std::string* text = value.asString();
        if (!text || text->empty()) continue;
        std::string escaped = key == "idclient" && *text != "opt-out" && hash
                                  ? ATTools::sha256Value("AT" + *text)
                                  : *text;
        escaped = ATTools::replaceAll(ATTools::addPercentEscapes(escaped), "&", "%26");
        out += '&';
        out += key;
        out += '=';
        out += escaped;
    }
    return out;
}

std::string ATTag::composeHit(const std::string& parameters) {
    const std::string uniqueId = getUniqueId();
    std::string url;
    url.reserve(512 + parameters.size());
    url += protocolUrl();
    url += "://";
    url += subdomain_;
    url += logDomain_;
    url += "/hit.xitif?s=";
    url += siteId_;
    url += "&vtag=";
    url += kVersion;
    url += firstLaunchFlag();
    url += firstLaunchDate();
    url += computeDSLU();
    url += computeLC();
    url += computeCrash();
    url += parameters;
    url += "&idclient=";
    url += uniqueId;
    {
        const std::lock_guard state(stateMutex_);
        if (hitCount_ < 2) ++hitCount_;
    }
    url += phoneInfoSegment_;
    return url;
}

void ATTag::launchRequest(const std::string& parameters) {
    std::string url = composeHit(parameters);
    const std::lock_guard tagLock(lock_);
    if (offlineMode_ == 1 && operationQueue_->operationCount() == 0 &&
        ATReachability::reachabilityForInternetConnection(platform_)->currentReachabilityStatus() !=
            ATReachability::NotReachable) {
        loadOfflineHits();
    }
    url += sendTimeSegment();
    addOperation(std::make_shared<ATTagOperation>(*this, std::move(url)));
}

void ATTag::addOperation(std::shared_ptr<ATTagOperation> operation) {
    operationQueue_->addOperation([operation = std::move(operation)] { operation->main(); });
}

// ---- Identity and settings

std::string ATTag::getUniqueId() {
    if (doNotTrack()) return "opt-out";
    std::string identifier;
    {
        const std::lock_guard state(stateMutex_);
        UserDefaults& defaults = platform_.defaults();
        if (const std::string* stored = defaults.objectForKey(kIdClientKey).asString()) {
            identifier = *stored;
        } else {
            identifier = ATTools::md5Hash(ATTools::uuidString());
            defaults.setObject(Value(identifier), kIdClientKey);
            defaults.synchronize();
        }
    }
    if (classSettings_->hashUserId) return ATTools::sha256Value("AT" + identifier);
    return identifier;
}

bool ATTag::doNotTrack() const {
    return platform_.defaults().boolForKey(kDoNotTrackKey);
}

void ATTag::setDoNotTrack(bool doNotTrack) {
    platform_.defaults().setObject(Value(doNotTrack), kDoNotTrackKey);
    platform_.defaults().synchronize();
}

void ATTag::setModeHttps(bool https) {
    const std::lock_guard state(stateMutex_);
    protocolUrl_ = https ? "https" : "http";
}

std::string ATTag::protocolUrl() const {
    const std::lock_guard state(stateMutex_);
    return protocolUrl_;
}

bool ATTag::hashUserId(Platform& platform) {
    return classSettings(platform)->hashUserId;
}

void ATTag::setHashUserId(bool hash, Platform& platform) {
    classSettings(platform)->hashUserId = hash;
}

// ---- Visit bookkeeping

std::string ATTag::firstLaunchFlag() {
    const std::lock_guard state(stateMutex_);
    if (sentCount_ >= 2) return "&lch=0";
    ++sentCount_;
    platform_.defaults().setObject(Value(sentCount_), kSentCountKey);
    platform_.defaults().synchronize();
    return "&lch=1";
}

std::string ATTag::firstLaunchDate() const {
    const auto stored = platform_.defaults().stringForKey(kFirstLaunchDateKey);
    return stored ? "&fld=" + *stored : std::string();
}

std::string ATTag::computeDSLU() {
    std::optional<Date> old;
    {
        const std::lock_guard state(stateMutex_);
        if (!oldLastUseDate_ || hitCount_ >= 2) return {};
        old = oldLastUseDate_;
    }
    const auto last = platform_.defaults().objectForKey(kLastUseDateKey).asDate();
    if (!last) return {};
    const auto days =
        static_cast<long long>((last->secondsSince1970 - old->secondsSince1970) / 86400);
    return "&dslu=" + std::to_string(days);
}

std::string ATTag::computeLC() {
    const std::lock_guard state(stateMutex_);
    // Once counted and past the first two hits, the count is no longer sent.
    if (launchCountIncremented_ && hitCount_ >= 2) return {};
    UserDefaults& defaults = platform_.defaults();
    std::int64_t count = defaults.integerForKey(kLaunchCountKey);
    if (!launchCountIncremented_) {
        launchCountIncremented_ = true;
        ++count;
        defaults.setObject(Value(static_cast<long long>(count)), kLaunchCountKey);
        defaults.synchronize();
    }
    if (hitCount_ >= 2) return {};
    return "&lc=" + std::to_string(count);
}

std::string ATTag::computeCrash() {
    // Only this process writes the file after its first look (a crash ends
    // the process), so later hits need not read it again.
    {
        const std::lock_guard state(stateMutex_);
        if (crashChecked_) return {};
        crashChecked_ = true;
    }
    const auto content = crashFileContent(platform_);
    if (content && *content == "1") {
        writeToCrashFile("0", platform_);
        return "&crash=1";
    }
    if (!content) writeToCrashFile("0", platform_);
    return {};
}

bool ATTag::checkFirstAppUsage() const {
    return platform_.defaults().boolForKey(kAlreadyLaunchedKey);
}

void ATTag::saveFirstLaunchDate() {
    UserDefaults& defaults = platform_.defaults();
    if (defaults.stringForKey(kFirstLaunchDateKey)) return;
    // The calendar year ("yyyy"), not the week-based one.
    const std::tm local = localTime(platform_.clock().now());
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    defaults.setObject(Value(std::string(text)), kFirstLaunchDateKey);
    defaults.synchronize();
}

void ATTag::saveLastUseDate() {
    UserDefaults& defaults = platform_.defaults();
    const auto old = defaults.objectForKey(kLastUseDateKey).asDate();
    {
        const std::lock_guard state(stateMutex_);
        oldLastUseDate_ = old;
    }
    defaults.setObject(Value(platform_.clock().now()), kLastUseDateKey);
    defaults.synchronize();
}

// ---- Crash file

std::filesystem::path ATTag::crashFile(Platform& platform) {
    return platform.home().documents() / "ATCrash.txt";
}

void ATTag::writeToCrashFile(const std::string& text, Platform& platform) {
    // Errors are ignored: a missing mark only means no crash is reported.
    (void)files::writeAtomically(crashFile(platform), text);
}

std::optional<std::string> ATTag::crashFileContent(Platform& platform) {
    auto content = files::read(crashFile(platform));
    if (!content.hasValue()) return std::nullopt;
    return std::move(content).value();
}

void ATTag::handleCrash(Platform& platform) {
    ATCrashRecorder::install(crashFile(platform));
}

// ---- The offline store

void ATTag::loadOfflineHits() {
    if (offlineMode_ != 1) return;
    // There is no background task to ask for on this platform; the flush runs
    // as it is.
    sendHitsOffline(false);
}

void ATTag::sendNow() {
    const std::lock_guard tagLock(lock_);
    sendHitsOffline(true);
}

void ATTag::sendHitsOffline(bool sendNow) {
    // Rows stay stored until their hit is settled (delivered, dropped or
    // stored again); rows already on their way are not queued twice.
    std::vector<ATHit> rows;
    {
        const std::lock_guard replay(replayMutex_);
        for (auto& row : database_->readAllHits()) {
            if (replaying_.insert(row.hitUrl).second) rows.push_back(std::move(row));
        }
    }
    if (rows.empty()) return;
    loadOfflineHitsToQueue(rows, sendNow);
}

void ATTag::loadOfflineHitsToOperationQueue(const std::vector<ATHit>& hits) {
    loadOfflineHitsToQueue(hits, false);
}

void ATTag::loadOfflineHitsToOperationQueueSendNow(const std::vector<ATHit>& hits) {
    loadOfflineHitsToQueue(hits, true);
}

void ATTag::loadOfflineHitsToQueue(const std::vector<ATHit>& hits, bool sendNow) {
    for (const ATHit& hit : hits) {
        auto operation = std::make_shared<ATTagOperation>(*this, hit.hitUrl);
        operation->setSendNow(sendNow);
        operation->setReplayedHit(std::make_shared<ATReplayedHit>(*this, hit));
        addOperation(std::move(operation));
    }
}

void ATTag::settleReplayedHit(const ATHit& hit, bool remove) {
    const std::lock_guard replay(replayMutex_);
    try {
        if (remove) database_->removeReplayedHit(hit);
    } catch (const ATException& e) {
        Log::write(e.reason());
    }
    replaying_.erase(hit.hitUrl);
    if (!replaying_.empty()) return;
    try {
        database_->renumberHits();
    } catch (const ATException& e) {
        Log::write(e.reason());
    }
}

void ATTag::deleteHitsOffline(int count) {
    const std::lock_guard tagLock(lock_);
    database_->deleteHitsOffline(count);
}

int ATTag::getNbHitsOffline() {
    const std::lock_guard tagLock(lock_);
    return database_->getNbHitsOffline();
}

std::optional<Date> ATTag::getDateFromHit(int index) {
    const std::lock_guard tagLock(lock_);
    return database_->getDateFromHit(index);
}

void ATTag::saveOfflineHit(const std::string& hit) {
    if (offlineMode_ == 0) return;
    const std::lock_guard tagLock(lock_);
    database_->saveOfflineHit(hit);
}

// ---- NuggAd and TV tracking

void ATTag::notify(unsigned kind, const Value& data, const void* source) {
    const char* name = nullptr;
    switch (kind) {
        case 0:
            name = kNuggAdRequestSuccess;
            break;
        case 1:
            name = kNuggAdRequestFailure;
            break;
        case 2:
            name = kNuggAdRequestFirstCall;
            nuggAdRequestFirstCall_ = true;
            break;
        default:
            return;
    }
    NotificationCenter::defaultCenter(platform_)->post(name, source, data);
}

void ATTag::setNuggAdSharedInstance(std::shared_ptr<ATNuggAdPredictor> predictor) {
    const std::lock_guard state(stateMutex_);
    nuggAdSharedInstance_ = std::move(predictor);
}

std::shared_ptr<ATNuggAdPredictor> ATTag::nuggAdSharedInstance() const {
    const std::lock_guard state(stateMutex_);
    return nuggAdSharedInstance_;
}

void ATTag::setTVTRequest(HttpRequestHandle request) {
    HttpRequestHandle previous;
    {
        const std::lock_guard lock(stateMutex_);
        previous = std::exchange(TVTRequest_, std::move(request));
    }
    // Cancelled outside the lock: a completion running now may take it.
}

void ATTag::setTVTUrl(const std::string& url) {
    const std::lock_guard state(stateMutex_);
    TVTUrl_ = url;
}

std::string ATTag::TVTUrl() const {
    const std::lock_guard state(stateMutex_);
    return TVTUrl_;
}

void ATTag::setTVTVisitDuration(const std::string& minutes) {
    const std::lock_guard state(stateMutex_);
    TVTVisitDuration_ = minutes;
}

std::string ATTag::TVTVisitDuration() const {
    const std::lock_guard state(stateMutex_);
    return TVTVisitDuration_;
}

// ---- Transcript

std::string ATTag::output() const {
    const std::lock_guard state(stateMutex_);
    return output_;
}

void ATTag::appendOutput(std::string_view text) {
    const std::lock_guard state(stateMutex_);
    output_ += text;
}

}  // namespace ulvo
