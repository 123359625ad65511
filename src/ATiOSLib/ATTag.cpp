/*
 * Implements the tag as a front: page calls become parameter strings, ATHitBuilder composes them
 * with the visit counter and client identifier into a URL, and each URL is wrapped in an
 * ATTagOperation on the serial hit queue. The offline store drains into that same queue. This
 * happens either before a new hit, when offline mode is 1 and the network is reachable, or on
 * sendNow. Each replayed row carries an ATReplayedHit, so its row is settled once sent. Identity
 * and TV-tracking settings live under stateMutex_, store access under the tag's lock.
 */
#include "ATiOSLib/ATTag.h"

#include <utility>

#include "ATiOSLib/ATCrashFile.h"
#include "ATiOSLib/ATDbHelper.h"
#include "ATiOSLib/ATException.h"
#include "ATiOSLib/ATHitBuilder.h"
#include "ATiOSLib/ATOfflineReplay.h"
#include "ATiOSLib/ATReachability.h"
#include "ATiOSLib/ATTagOperation.h"
#include "ATiOSLib/ATTools.h"
#include "ATiOSLib/ATTranscript.h"
#include "ATiOSLib/ATVisitCounter.h"
#include "base/Mutex.h"
#include "platform/NotificationCenter.h"

namespace ulvo {

namespace {

// User-defaults keys.
constexpr const char* kIdClientKey = "ATIdclient";
constexpr const char* kDoNotTrackKey = "DoNotTrack";

}  // namespace

std::shared_ptr<ATTag> ATTag::fromBundle(ATServices services, std::shared_ptr<ATDbHelper> database,
                                         std::shared_ptr<ATTagClassSettings> classSettings) {
    const BundleInfo& bundle = *services.bundle;
    // A key that is missing, or whose value is not text, counts as absent.
    const std::string* subDomain = bundle.objectForKey(kSubDomainKey).asString();
    const std::string* siteId = bundle.objectForKey(kSiteIdKey).asString();
    if (!subDomain || !siteId) {
        std::string message;
        // Each missing key adds its own part, so the message names both keys when both are
        // missing.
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
    // Without that key, hits go to the default collection domain.
    const std::string logDomain = bundle.string(kLogDomainKey, kDefaultLogDomain);
    return std::make_shared<ATTag>(std::move(services), std::move(database),
                                   std::move(classSettings), *subDomain, *siteId, logDomain);
}

ATTag::ATTag(ATServices services, std::shared_ptr<ATDbHelper> database,
             std::shared_ptr<ATTagClassSettings> classSettings, std::string subDomain,
             std::string siteId, std::string logDomain)
    : services_(std::move(services)),
      database_(std::move(database)),
      phoneInfos_(ATPhoneInformations::iPhoneInformationDictionary(services_)),
      builder_(std::make_unique<ATHitBuilder>(services_.clock, std::move(subDomain),
                                              std::move(siteId), std::move(logDomain),
                                              phoneInfos_)),
      classSettings_(std::move(classSettings)),
      transcript_(std::make_unique<ATTranscript>()),
      replay_(std::make_unique<ATOfflineReplay>(*database_)),
      operationQueue_(std::make_unique<OperationQueue>("ATTag hit queue", 1)) {
    // The registration reports how many hits wait on the queue; without pendingWork nothing is
    // registered.
    if (services_.pendingWork) {
        queuedHits_ = services_.pendingWork->add(
            [queue = operationQueue_.get()] { return queue->operationCount(); });
    }
    // Runs before the visit counter is made, so a first launch stores the client identifier before
    // the visit values.
    uniqueId_ = getUniqueId();
    visits_ = std::make_unique<ATVisitCounter>(services_);
}

ATTag::~ATTag() {
    // Dropped first, so the pending-work count stops reading the queue that is about to be torn
    // down.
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

std::string ATTag::parametersWithTime(const std::string& parameters,
                                      const Dictionary* otherParameters) const {
    // The class-wide hashUserId is read on each call, so a change applies to the next hit built.
    return builder_->parametersWithTime(parameters, otherParameters, classSettings_->hashUserId);
}

void ATTag::tagWithDefaultPath(const std::string& parameters, const Dictionary* otherParameters) {
    launchRequest(parametersWithTime(parameters, otherParameters));
}

std::string ATTag::hitForPage(const std::string& page, const Dictionary* dictionary) {
    // Built as a queued hit is, visit bookkeeping and send-time segment included, but with no
    // offline flush and nothing queued.
    return composeHit(parametersWithTime("&p=" + page, dictionary)) + builder_->sendTimeSegment();
}

std::string ATTag::urlParamsWithDictionary(const Dictionary& dictionary) const {
    std::string out;
    ATHitBuilder::appendUrlParams(out, dictionary, classSettings_->hashUserId);
    return out;
}

std::string ATTag::composeHit(const std::string& parameters) {
    const std::string uniqueId = getUniqueId();
    // The identifier is read anew for each hit, so a Do Not Track or hashing change applies at
    // once.
    return builder_->compose(https_ ? "https" : "http", *visits_, parameters, uniqueId);
}

void ATTag::launchRequest(const std::string& parameters) {
    // Composed outside the tag's lock; only the flush check and the queuing below run under it.
    std::string url = composeHit(parameters);
    const MutexLock tagLock(lock_);
    // Stored hits are flushed only in offline mode 1, with nothing queued and the internet address
    // reachable. They are queued first, so on the serial queue they leave ahead of this hit.
    if (offlineMode_ == 1 && operationQueue_->operationCount() == 0 &&
        ATReachability::reachabilityForInternetConnection(services_)->currentReachabilityStatus() !=
            ATReachability::NotReachable) {
        loadOfflineHits();
    }
    // The send-time segment goes last, just before queuing.
    url += builder_->sendTimeSegment();
    addOperation(std::make_shared<ATTagOperation>(*this, std::move(url)));
}

void ATTag::addOperation(std::shared_ptr<ATTagOperation> operation) {
    // The lambda holds a shared reference, so the operation lives until the queue runs it.
    operationQueue_->addOperation([operation = std::move(operation)] { operation->main(); });
}

// ---- Identity and settings

const std::string& ATTag::subdomain() const {
    return builder_->subdomain();
}

const std::string& ATTag::logDomain() const {
    return builder_->logDomain();
}

const std::string& ATTag::siteId() const {
    return builder_->siteId();
}

std::string ATTag::getUniqueId() {
    // Under Do Not Track every hit carries "opt-out", and no identifier is read or made.
    if (doNotTrack()) return "opt-out";
    std::string identifier;
    {
        const MutexLock state(stateMutex_);
        UserDefaults& defaults = *services_.defaults;
        const Value stored = defaults.objectForKey(kIdClientKey);
        // A stored value that is not text is replaced: a new identifier, the MD5 of a fresh UUID,
        // is written back at once.
        if (const std::string* text = stored.asString()) {
            identifier = *text;
        } else {
            identifier = ATTools::md5Hash(ATTools::uuidString());
            defaults.setObject(Value(identifier), kIdClientKey);
            defaults.synchronize();
        }
    }
    // Only the returned value is hashed, with an "AT" prefix; the stored identifier stays plain,
    // so turning hashing off gives the old one back.
    if (classSettings_->hashUserId) return ATTools::sha256Value("AT" + identifier);
    return identifier;
}

bool ATTag::doNotTrack() const {
    return services_.defaults->boolForKey(kDoNotTrackKey);
}

void ATTag::setDoNotTrack(bool doNotTrack) {
    services_.defaults->setObject(Value(doNotTrack), kDoNotTrackKey);
    services_.defaults->synchronize();
}

void ATTag::setModeHttps(bool https) {
    https_ = https;
}

std::string ATTag::protocolUrl() const {
    return https_ ? "https" : "http";
}

// ---- Visit bookkeeping

std::string ATTag::firstLaunchFlag() {
    return visits_->firstLaunchFlag();
}

std::string ATTag::firstLaunchDate() const {
    return visits_->firstLaunchDate();
}

std::string ATTag::computeDSLU() {
    return visits_->computeDSLU();
}

std::string ATTag::computeLC() {
    return visits_->computeLC();
}

std::string ATTag::computeCrash() {
    return visits_->computeCrash();
}

bool ATTag::checkFirstAppUsage() const {
    return visits_->checkFirstAppUsage();
}

bool ATTag::isFirstLaunch() const {
    return visits_->isFirstLaunch();
}

void ATTag::saveFirstLaunchDate() {
    visits_->saveFirstLaunchDate();
}

void ATTag::saveLastUseDate() {
    visits_->saveLastUseDate();
}

// ---- Crash file

void ATTag::writeToCrashFile(const std::string& text, const AppHome& home) {
    // The crash-file calls are static and depend only on the app home passed in.
    ATCrashFile::write(home, text);
}

std::optional<std::string> ATTag::crashFileContent(const AppHome& home) {
    return ATCrashFile::content(home);
}

void ATTag::handleCrash(const AppHome& home) {
    ATCrashFile::installRecorder(home);
}

// ---- The offline store

void ATTag::loadOfflineHits() {
    // Modes other than 1 never drain the store from here; sendNow still does.
    if (offlineMode_ != 1) return;
    // There is no background task to ask for on this platform; the flush runs
    // as it is.
    sendHitsOffline(false);
}

void ATTag::sendNow() {
    const MutexLock tagLock(lock_);
    // Unlike loadOfflineHits, this flush ignores the offline mode.
    sendHitsOffline(true);
}

void ATTag::sendHitsOffline(bool sendNow) {
    // Rows stay stored until their hit is settled (delivered, dropped or
    // stored again); rows already on their way are not queued twice.
    const std::vector<ATHit> rows = replay_->claimStoredRows();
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
        // A replayed hit is sent with its stored URL as it is, with no new send-time segment.
        auto operation = std::make_shared<ATTagOperation>(*this, hit.hitUrl);
        operation->setSendNow(sendNow);
        // The replayed-hit record lets the operation settle its row through settleReplayedHit once
        // the hit is delivered, dropped or stored again.
        operation->setReplayedHit(std::make_shared<ATReplayedHit>(*this, hit));
        addOperation(std::move(operation));
    }
}

void ATTag::settleReplayedHit(const ATHit& hit, bool remove) {
    // Forwarded without the tag's lock; the replay has its own.
    replay_->settle(hit, remove);
}

void ATTag::deleteHitsOffline(int count) {
    const MutexLock tagLock(lock_);
    // Store counts, reads and deletions take the tag's lock, as flushes do, so they never
    // interleave with rows being claimed.
    database_->deleteHitsOffline(count);
}

int ATTag::getNbHitsOffline() {
    const MutexLock tagLock(lock_);
    return database_->getNbHitsOffline();
}

std::optional<Date> ATTag::getDateFromHit(int index) {
    const MutexLock tagLock(lock_);
    return database_->getDateFromHit(index);
}

void ATTag::saveOfflineHit(const std::string& hit) {
    // Mode 0 drops failed hits. Any other mode stores them, though only mode 1 drains them before
    // new hits.
    if (offlineMode_ == 0) return;
    const MutexLock tagLock(lock_);
    database_->saveOfflineHit(hit);
}

// ---- NuggAd and TV tracking

void ATTag::notify(unsigned kind, const Value& data, const void* source) {
    const char* name = nullptr;
    // Kinds 0, 1 and 2 map to the success, failure and first-call notifications; any other kind
    // posts nothing.
    switch (kind) {
        case 0:
            name = kNuggAdRequestSuccess;
            break;
        case 1:
            name = kNuggAdRequestFailure;
            break;
        case 2:
            name = kNuggAdRequestFirstCall;
            // The first call is also remembered for nuggAdRequestFirstCall().
            nuggAdRequestFirstCall_ = true;
            break;
        default:
            return;
    }
    // Posted with the sender and data that the predictor passed in.
    services_.notifications->post(name, source, data);
}

void ATTag::setNuggAdSharedInstance(std::shared_ptr<ATNuggAdPredictor> predictor) {
    const MutexLock state(stateMutex_);
    nuggAdSharedInstance_ = std::move(predictor);
}

std::shared_ptr<ATNuggAdPredictor> ATTag::nuggAdSharedInstance() const {
    const MutexLock state(stateMutex_);
    return nuggAdSharedInstance_;
}

void ATTag::setTVTRequest(HttpRequestHandle request) {
    HttpRequestHandle previous;
    {
        const MutexLock lock(stateMutex_);
        previous = std::exchange(TVTRequest_, std::move(request));
    }
    // Cancelled outside the lock: a completion running now may take it.
}

void ATTag::setTVTUrl(const std::string& url) {
    const MutexLock state(stateMutex_);
    TVTUrl_ = url;
}

std::string ATTag::TVTUrl() const {
    const MutexLock state(stateMutex_);
    return TVTUrl_;
}

void ATTag::setTVTVisitDuration(const std::string& minutes) {
    const MutexLock state(stateMutex_);
    TVTVisitDuration_ = minutes;
}

std::string ATTag::TVTVisitDuration() const {
    const MutexLock state(stateMutex_);
    return TVTVisitDuration_;
}

// ---- Transcript

std::string ATTag::output() const {
    return transcript_->text();
}

void ATTag::appendOutput(std::string_view text) {
    transcript_->append(text);
}

}  // namespace ulvo
