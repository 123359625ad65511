/*
 * Implements Spring. Creation reads the measurement domain, applies that domain's row of the
 * built-in country configuration, opens the persistent ring buffer and fetches the user agent.
 * commit routes each event to the background queue, or through send() either to the request queue
 * or, in offline mode, into the ring buffer. Each live event becomes a KMSRequestOperation, which
 * calls generateEventObject, createRequest and sendRequestSynchron. A main-queue tick, rescheduled
 * every offlineSendDelay seconds, posts at most one doSend batch at a time onto the batch queue;
 * doSend peeks, sends and pops buffered events in order. Timer state is guarded by timerMutex_ and
 * a generation counter, and the settings are atomics.
 */
#include "spring/Spring.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/BoolValue.h"
#include "base/Digest.h"
#include "platform/Log.h"
#include "spring/KMSException.h"
#include "spring/KMSRequestOperation.h"

namespace ulvo {

namespace {

// Hashed identifiers keep only the first 16 hex digits of the MD5, that is 64 of its 128 bits.
constexpr std::size_t kHashedIdentifierLength = 16;
constexpr std::string_view kHiddenMacAddress = "02:00:00:00:00:00";

// The national measurement services other than ours; only the row of this
// build's own domain is ever applied.
struct CountryRow {
    const char* domain;
    const char* newUrlScheme;
    const char* oldUrlScheme;
    // Called on each getConfig call, so each row yields a fresh Dictionary that getConfig then
    // extends with the row's two URL schemes.
    Dictionary (*settings)();
};
constexpr CountryRow kOtherCountries[] = {
    {"gb.spring-measurement.invalid", "gb.tns.ipm", "barbPanelApp",
     [] {
         return Dictionary{{"offlineMode", Value(false)},
                           {"offlineSendDelay", Value(10)},
                           {"offlineSendCount", Value(20)},
                           {"offlineBufferSize", Value(1000)}};
     }},
    {"at.spring-measurement.invalid", "at.tns.ipm", "oewaPanelApp",
     [] {
         return Dictionary{{"useAppVersion", Value(true)},
                           {"useSystemName", Value(true)},
                           {"useSystemVersion", Value(true)},
                           {"useAppName", Value(true)}};
     }},
    {"fi.spring-measurement.invalid", "fi.tns.ipm", "finPanelApp", [] { return Dictionary{}; }},
    {"ro.spring-measurement.invalid", "ro.tns.ipm", "bratPanelApp", [] { return Dictionary{}; }},
    {"ph.spring-measurement.invalid", "ph.tns.ipm", "kmpPanelApp", [] { return Dictionary{}; }},
};

// The platform's short text for an HTTP status.
std::string_view statusText(long status) {
    // Listed codes get their own text; any other code falls to its hundreds class, so 418 gives
    // "client error", while anything below 100 or from 600 up gives "server error".
    switch (status) {
        case 200:
            return "no error";
        case 201:
            return "created";
        case 204:
            return "no content";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 304:
            return "not modified";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 500:
            return "internal server error";
        case 502:
            return "bad gateway";
        case 503:
            return "service unavailable";
        default:
            break;
    }
    if (status >= 100 && status < 200) return "informational";
    if (status >= 200 && status < 300) return "success";
    if (status >= 300 && status < 400) return "redirected";
    if (status >= 400 && status < 500) return "client error";
    return "server error";
}

std::optional<std::string> hashed(const std::optional<std::string>& plain) {
    // Absent and empty identifiers both give nullopt, so generateEventObject leaves the field out
    // instead of sending the hash of an empty string.
    if (!plain || plain->empty()) return std::nullopt;
    return Spring::md5HexDigest(*plain).substr(0, kHashedIdentifierLength);
}

}  // namespace

std::shared_ptr<Spring> Spring::initWithSiteAndApplication(
    std::string site, std::string application, const Value& settings,
    std::optional<SpringEnvironment> environment, SpringServices services) {
    // Without a caller's environment, linuxDefaults builds one from services.home.
    auto chosen =
        environment ? std::move(*environment) : SpringEnvironment::linuxDefaults(services.home);
    auto spring = std::make_shared<Spring>(Private{}, std::move(site), std::move(application),
                                           settings, std::move(chosen), std::move(services));
    // Timers start only after make_shared has returned, because scheduleTickLocked needs
    // weak_from_this, which is still empty inside the constructor.
    spring->startTimers();
    return spring;
}

Spring::Spring(Private, std::string site, std::string application, const Value& settings,
               SpringEnvironment environment, SpringServices services)
    : services_(std::move(services)),
      environment_(std::move(environment)),
      site_(std::move(site)),
      application_(std::move(application)) {
    if (services_.pendingWork) {
        // Reports the operations waiting in all three queues; the destructor resets this
        // registration first, so it is never asked while the queues shut down.
        queuedWork_ = services_.pendingWork->add([this] {
            return queue_.operationCount() + batchQueue_.operationCount() +
                   backgroundQueue_.operationCount();
        });
    }
    measurementDomain_ = services_.bundle->string(kMeasurementDomainKey);
    // configure() looks its row up by this domain, so it has to be set before getConfig and
    // configure run.
    if (measurementDomain_.empty()) measurementDomain_ = kDefaultMeasurementDomain;
    // ringBuffer_ does not exist yet, so this only sets bufferSize_; configure may still change it
    // before the buffer takes it as capacity.
    setBufferSize(1000);
    if (const Value panel = settings[kServicePanelSetting]; !panel.isAbsent()) {
        // Only a present setting changes panelAppService_; otherwise it keeps its default of true.
        panelAppService_ = boolValue(panel);
    }
    // Runs before the buffer is built, so an offlineBufferSize from the row becomes the buffer's
    // capacity and offlineMode_ is known for the traces below.
    configure(getConfig());

    if (offlineMode_) trace("initializing buffer for offlinemode");
    comparator_ = std::make_shared<KMSStandardComparator>();
    try {
        ringBuffer_ = std::make_unique<KMSPersistentRingBuffer>(
            bufferSize_, kBufferDirectory, comparator_, services_.home.library());
    } catch (const std::exception& e) {
        // A failure leaves ringBuffer_ null: send() then drops offline events and the next doSend
        // switches offline mode off.
        trace("could not instantiate offlineMode", e.what());
    }
    if (offlineMode_) trace("buffer for offlinemode initilized");

    try {
        // A missing provider goes through the same catch, so userAgent_ stays empty and requests
        // carry an empty User-Agent header.
        if (!environment_.webViewUserAgent) throw std::runtime_error("no web view");
        userAgent_ = environment_.webViewUserAgent();
    } catch (const std::exception& e) {
        trace("error while retriving useragent", e.what());
    }
}

Spring::~Spring() {
    queuedWork_.reset();
    // Ticks hold only a weak pointer, which no longer locks once destruction has begun; stopping
    // the timer also keeps new batches from being posted.
    terminateTimers();
    // Drained first because its operations add requests to queue_, which must therefore be drained
    // after it.
    backgroundQueue_.waitUntilAllOperationsAreFinished();
    queue_.waitUntilAllOperationsAreFinished();
    batchQueue_.waitUntilAllOperationsAreFinished();
}

void Spring::waitUntilAllOperationsAreFinished() {
    backgroundQueue_.waitUntilAllOperationsAreFinished();
    queue_.waitUntilAllOperationsAreFinished();
    batchQueue_.waitUntilAllOperationsAreFinished();
}

void Spring::commit(const Value& event) {
    // Tracking off drops the event here, before any buffering.
    if (!tracking_) return;
    try {
        // A missing or non-string action reads as empty and goes through send().
        if (event[kActionKey].stringOr("") == kActionBackground) {
            // The platform has no background tasks to hold the process up;
            // the event still goes out from its own queue, which waits until
            // the request has finished.
            backgroundQueue_.addOperation([this, event] {
                try {
                    sendRequestAsynchron(event);
                    queue_.waitUntilAllOperationsAreFinished();
                } catch (const std::exception& e) {
                    trace("error sending request in commit", e.what());
                }
            });
            return;
        }
        send(event);
    } catch (const std::exception& e) {
        trace("error sending request", e.what());
    }
}

void Spring::send(const Value& event) {
    // The mode is read once here; a live event is queued with the mode as it is at this moment.
    if (!offlineMode_) {
        sendRequestAsynchron(event);
        return;
    }
    // Without a buffer the event is dropped; the next batch switches
    // offline mode off.
    if (!ringBuffer_) return;
    // The entry stores whole seconds since 1970 cut to int32; doSend later sends them as the
    // second element of the batch array.
    ringBuffer_->push(std::make_shared<const KMSBufferObject>(
        event, static_cast<std::int32_t>(getCurrentTime())));
    trace(fmt::format("buffer size={}", ringBuffer_->size()));
}

void Spring::sendRequestAsynchron(const Value& event) {
    // The background path reaches here even in offline mode; the operation then copies
    // offlineMode_ as true and buffers the event through send() on the request queue.
    queue_.addOperation(
        [operation = KMSRequestOperation(event, *this, offlineMode_)] { operation.main(); });
}

bool Spring::sendRequestSynchron(const std::string& url) {
    // With tracking off, doSend takes every buffered event as delivered and pops it.
    if (!tracking_) return true;
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeout_;
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    request.headers.emplace_back("User-Agent", userAgent_);
    const HttpResult result = services_.http->sendSynchronous(request);
    // A transport failure returns false, which ends the current offline batch with the entry still
    // buffered.
    if (!result.hasValue()) {
        trace("error while sending request", result.error().describe());
        return false;
    }
    const long status = result.value().statusCode;
    if (!offlineMode_ || status == 200) {
        trace(fmt::format("http status code: {} - {}", status, statusText(status)));
    }
    // Any status but 200, including another 2xx such as 204, counts as a failure.
    return status == 200;
}

Value Spring::generateEventObject(const Value& event) const {
    const Dictionary* fields = event.asDictionary();
    // doSend catches this KMSException and drops the entry.
    if (!fields) throw KMSException(kmserror::kIllegalArgument, "the event is not a dictionary");
    Dictionary object = *fields;
    const auto addWhenPresent = [&object](std::string_view key,
                                          const std::optional<std::string>& v) {
        // An absent or empty value leaves the key out, so the event's own field of that name is
        // kept; a present value replaces it.
        if (v && !v->empty()) object.insert_or_assign(std::string(key), Value(*v));
    };
    addWhenPresent("mid", getMacAddressId());
    addWhenPresent("ai", getAI());
    addWhenPresent("ifv", getIFV());
    // "v" and "app" always overwrite whatever the event carried.
    object.insert_or_assign("v", Value(kLibraryVersion));
    object.insert_or_assign("app", Value(application_));
    const BundleInfo& bundle = *services_.bundle;
    if (useAppVersion_) addWhenPresent("av", bundle.string(BundleInfo::kBundleVersion));
    if (useSystemName_) addWhenPresent("os", environment_.systemName);
    if (useSystemVersion_) addWhenPresent("osv", environment_.systemVersion);
    if (useAppName_) addWhenPresent("an", bundle.string("CFBundleDisplayName"));
    // The enriched dictionary comes second, after an empty array; doSend then wraps it with the
    // entry's time as [eventObject, time].
    return Value::list({Value(Array{}), Value(std::move(object))});
}

std::string Spring::createRequest(const Array& array) const {
    return createRequest(array, services_.clock->now());
}

std::string Spring::createRequest(const Array& array, Date now) const {
    std::string url = method_ + site_ + "." + measurementDomain_ + "/j0=";
    sf(Value(array), url);
    url += "?lt=";
    // The time in base 36: for example 1000 ms gives "rs", since 1000 = 27 × 36 + 28.
    url += convertNumberToStringWithRadix(requestTime(now), 36);
    return url;
}

std::int64_t Spring::requestTime(Date now) {
    // Milliseconds written with "%lf" and cut to 13 characters: whole
    // milliseconds for every date from 2001 to 2286.
    char text[64];
    std::snprintf(text, sizeof text, "%lf", now.secondsSince1970 * 1000.0);
    // "%lf" writes six decimals, so 1234567890.25 s becomes "1234567890250.000000", and the cut
    // leaves "1234567890250".
    text[13] = '\0';
    return std::strtoll(text, nullptr, 10);
}

void Spring::doSend() {
    if (!ringBuffer_) {
        if (offlineMode_) {
            trace("buffer could not initilize ringbuffer -> switch offlineMode off");
            // From here on, send() queues live requests instead of buffering.
            offlineMode_ = false;
        }
        return;
    }
    // Read once per batch; a count of zero or less sends nothing.
    const std::int32_t count = offlineSendCount_;
    for (std::int32_t i = 0; i < count; ++i) {
        try {
            // An empty buffer ends the batch early.
            if (ringBuffer_->size() == 0) break;
            const KMSBufferEntry head = ringBuffer_->peek();
            std::string url;
            try {
                url =
                    createRequest({generateEventObject(head->value()), Value(head->createTime())});
            } catch (const KMSException& e) {
                // An event that can never be written out would block the
                // buffer for good: drop it, keep the others.
                trace("ERROR generating event object - drop event", e.what());
                // pop(head) removes the front only when the comparator counts it the same as head;
                // otherwise nothing is removed.
                ringBuffer_->pop(head);
                continue;
            }
            // An undelivered event stays at the front and ends the batch, so the next tick retries
            // it first.
            if (!sendRequestSynchron(url)) break;
            ringBuffer_->pop(head);
        } catch (const std::exception& e) {
            trace("doSend: error sending request", e.what());
            // Any other error, such as a buffer file that cannot be written, also ends the batch.
            break;
        }
    }
}

void Spring::startTimers() {
    const MutexLock lock(timerMutex_);
    if (timerRunning_) return;
    timerRunning_ = true;
    // A new generation makes any tick from an earlier run that was not cancelled return without
    // effect.
    ++timerGeneration_;
    // The first tick fires at once; later ones follow offlineSendDelay.
    scheduleTickLocked(0);
}

void Spring::terminateTimers() {
    const MutexLock lock(timerMutex_);
    if (!timerRunning_) return;
    timerRunning_ = false;
    // Only the pending tick is cancelled; a tick already running sees timerRunning_ false and
    // stops.
    services_.mainQueue->cancel(timerId_);
}

void Spring::scheduleTickLocked(double delay) {
    const std::weak_ptr<Spring> weak = weak_from_this();
    const std::uint64_t generation = timerGeneration_;
    // The tick captures a weak pointer and its generation, so it neither keeps Spring alive nor
    // acts for a stopped or restarted timer.
    timerId_ = services_.mainQueue->postAfter(delay, [weak, generation] {
        if (const auto self = weak.lock()) self->timerFired(generation);
    });
}

void Spring::timerFired(std::uint64_t generation) {
    {
        const MutexLock lock(timerMutex_);
        if (!timerRunning_ || generation != timerGeneration_) return;
        // A delay below one second would keep the main queue busy.
        scheduleTickLocked(std::max<std::int32_t>(offlineSendDelay_, 1));
    }
    // A batch still sending (slow server) is not joined by another.
    if (batchPending_.exchange(true)) return;
    batchQueue_.addOperation([this] {
        doSend();
        // Cleared only after doSend returns, which lets the next tick post a new batch.
        batchPending_ = false;
    });
}

Value Spring::getConfig() const {
    Dictionary config;
    const auto addRow = [&config](const std::string& domain, const char* newScheme,
                                  const char* oldScheme, Dictionary settings) {
        settings.insert_or_assign("newUrlScheme", Value(newScheme));
        settings.insert_or_assign("oldUrlScheme", Value(oldScheme));
        config.insert_or_assign(domain, Value(std::move(settings)));
    };
    for (const auto& row : kOtherCountries) {
        addRow(row.domain, row.newUrlScheme, row.oldUrlScheme, row.settings());
    }
    // The own domain's row is added last and carries only the two schemes.
    addRow(measurementDomain_, "no.tns.ipm", "tnscsPanelApp", {});
    return Value(std::move(config));
}

void Spring::configure(const Value& config) {
    const Value row = config[measurementDomain_];
    // Without a dictionary row for the domain nothing changes, including the URL schemes.
    if (!row.isDictionary()) return;
    const auto flag = [&](std::string_view key, std::atomic<bool>& field) {
        // A missing or non-boolean key leaves the field as it is; an applied value is traced, for
        // example "config offlineMode=0".
        if (const auto value = row[key].asBoolean()) {
            field = *value;
            trace(fmt::format("config {}={}", key, *value ? 1 : 0));
        }
    };
    const auto number = [&](std::string_view key) -> std::optional<std::int32_t> {
        const auto value = row[key].asInteger();
        if (!value) return std::nullopt;
        trace(fmt::format("config {}={}", key, *value));
        // Cut to int32 by the cast.
        return static_cast<std::int32_t>(*value);
    };
    flag("offlineMode", offlineMode_);
    if (const auto delay = number("offlineSendDelay")) offlineSendDelay_ = *delay;
    if (const auto count = number("offlineSendCount")) offlineSendCount_ = *count;
    // setBufferSize also resizes a ring buffer that already exists.
    if (const auto size = number("offlineBufferSize")) setBufferSize(*size);
    flag("useAppVersion", useAppVersion_);
    flag("useSystemName", useSystemName_);
    flag("useSystemVersion", useSystemVersion_);
    flag("useAppName", useAppName_);
    // Replaced on each call; a missing scheme becomes empty.
    newUrlScheme_ = row["newUrlScheme"].stringOr("");
    oldUrlScheme_ = row["oldUrlScheme"].stringOr("");
}

std::optional<std::string> Spring::getAI() const {
    return hashed(getAIinPlainText());
}
std::optional<std::string> Spring::getIFV() const {
    return hashed(getIFVinPlainText());
}
std::optional<std::string> Spring::getMacAddressId() const {
    return hashed(getMacAddress());
}

std::optional<std::string> Spring::getAIinPlainText() const {
    return environment_.advertisingIdentifier;
}

std::optional<std::string> Spring::getIFVinPlainText() const {
    return environment_.vendorIdentifier;
}

std::optional<std::string> Spring::getMacAddress() const {
    // The placeholder the platform shows instead of the real address.
    if (environment_.macAddress == kHiddenMacAddress) return std::nullopt;
    return environment_.macAddress;
}

std::string Spring::md5HexDigest(std::string_view text) {
    return md5Hex(text, HexCase::Lower);
}

std::int64_t Spring::getCurrentTime() const {
    // Floored before conversion, so 1234.9 s gives 1234.
    return static_cast<std::int64_t>(std::floor(services_.clock->now().secondsSince1970));
}

void Spring::setBufferSize(std::int32_t size) {
    bufferSize_ = size;
    // Before the buffer exists only bufferSize_ changes, and the constructor later passes it on as
    // the capacity.
    if (ringBuffer_) ringBuffer_->setSize(size);
}

void Spring::setDebug(bool debug) {
    debug_ = debug;
    // The plain-text identifiers are logged only when debug is switched on.
    if (!debug) return;
    if (const auto ifv = getIFVinPlainText()) {
        Log::format("id_For_Vendor in Plain Text is {}", *ifv);
    }
    if (const auto ai = getAIinPlainText()) Log::format("advertising ID in Plain Text is {}", *ai);
}

void Spring::trace(std::string_view message) const {
    // Debug traces only; the two-argument error trace below ignores debug_.
    if (!debug_) return;
    Log::format("spring ({}) - {}> {}", kLibraryVersion, application_, message);
}

void Spring::trace(std::string_view message, std::string_view error) const {
    Log::format("spring ({}) - {} - ERROR> {} - caused: {}", kLibraryVersion, application_, message,
                error);
}

}  // namespace ulvo
