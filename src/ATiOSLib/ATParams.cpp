/*
 * Collects one page's tag parameters in a mutex-guarded dictionary, through setters that map
 * arguments to XITI keys, and sends them through ATTag::tagPage. xt_sendTag() picks the path: a
 * pending TV tracking request first, else a pending NuggAd request, else an immediate send. The
 * NuggAd path ends in waitForNuggAdResult(), driven by notifications observed from construction,
 * which merges the answer into "stc" as JSON. The TV tracking path sends at once within a visit,
 * or after an HTTP answer when a new visit starts. xt_rm() can also start a repeating timer that
 * resends media refresh hits.
 */
#include "ATiOSLib/ATParams.h"

#include <cstdlib>

#include "ATiOSLib/ATTVTracking.h"
#include "ATiOSLib/ATTag.h"
#include "ATiOSLib/ATTools.h"
#include "base/Json.h"
#include "platform/Log.h"

namespace ulvo {

namespace {

std::string withDecimalPoints(const std::string& price) {
    // Decimal commas become points. Example: "12,50" gives "12.50".
    return ATTools::replaceAll(price, ",", ".");
}

// The time of the last hit, from which TV tracking tells a new visit.
void storeLastSessionStart(const ATServices& services) {
    // Stores now as the time of the last hit and flushes the defaults straight away.
    services.defaults->setObject(Value(services.clock->now()), ATTVTracking::kLastSessionStartKey);
    services.defaults->synchronize();
}

}  // namespace

ATParams::ATParams(std::shared_ptr<ATTag> tag) : tag_(std::move(tag)) {
    NotificationCenter& center = *tag_->services().notifications;
    for (const char* name : {ATTag::kNuggAdRequestSuccess, ATTag::kNuggAdRequestFailure,
                             ATTag::kNuggAdRequestFirstCall}) {
        // All three notification names share one handler, which tells them apart by name. The
        // lambdas capture this.
        observations_.push_back(center.addObserver(
            name, [this](const Notification& notification) { waitForNuggAdResult(notification); }));
    }
}

ATParams::~ATParams() {
    // Handlers first: once they are gone nothing else refers to this object.
    observations_.clear();
    // Stops the media refresh callbacks, which also capture this.
    refreshTimer_.reset();
}

Dictionary ATParams::params() const {
    const MutexLock lock(mutex_);
    return params_;
}

int ATParams::countProducts() const {
    const MutexLock lock(mutex_);
    return countProducts_;
}

float ATParams::rfshTime() const {
    const MutexLock lock(mutex_);
    return rfshTime_;
}

bool ATParams::isRefreshing() const {
    // Reads refreshTimer_ without taking mutex_.
    return refreshTimer_ && refreshTimer_->isRunning();
}

bool ATParams::nuggAdRequestPending() const {
    const MutexLock lock(mutex_);
    return nuggAdRequestPending_ != 0;
}

bool ATParams::TVTrackingRequestPending() const {
    const MutexLock lock(mutex_);
    return TVTrackingRequestPending_ != 0;
}

// ---- Setters

void ATParams::set(const std::string& key, std::string value) {
    const MutexLock lock(mutex_);
    // Any earlier value under the key is replaced. Each call takes the lock separately, so a
    // setter that writes several keys does not write them as one step.
    params_.insert_or_assign(key, Value(std::move(value)));
}

void ATParams::setFromTable(const std::string& key, int index,
                            std::initializer_list<const char*> names, bool writeEmptyWhenUnknown) {
    // index picks from names in order. Example: setClic(2) writes "S". An out-of-range index
    // writes "" when writeEmptyWhenUnknown is set, and otherwise leaves the key alone.
    if (index >= 0 && static_cast<std::size_t>(index) < names.size()) {
        set(key, names.begin()[index]);
    } else if (writeEmptyWhenUnknown) {
        set(key, "");
    }
}

void ATParams::setLevel2(const std::string& level2) {
    set("s2", level2);
}

// Five decimal places. Example: 48.8566 becomes "48.85660".
void ATParams::setLocation(double latitude, double longitude) {
    set("gy", fmt::format("{:.5f}", latitude));
    set("gx", fmt::format("{:.5f}", longitude));
}

void ATParams::setPageId(const std::string& pageId, const std::string& chapter,
                         const std::string& date) {
    set("pid", pageId);
    set("pchap", chapter);
    set("pidt", date);
}

void ATParams::put(const std::string& key, const std::string& value) {
    set(key, value);
}

void ATParams::setCustomCritera(const std::string& name, const std::string& value) {
    set("x" + name, value);
}

void ATParams::setCustomForm(const std::string& index, const std::string& value) {
    set("f" + index, value);
}

void ATParams::setSearchEngineKeywords(const std::string& keywords,
                                       const std::string& numberOfResults) {
    set("mc", keywords);
    set("np", numberOfResults);
}

void ATParams::setClic(int clic) {
    setFromTable("clic", clic, {"N", "T", "S", "A"}, true);
}

void ATParams::setMediaType(int type) {
    static constexpr const char* kTypes[] = {"audio", "video", "animation", "vpost"};
    // Out-of-range types are ignored, and "type" keeps its value.
    if (type >= 0 && type < 4) setType(kTypes[type]);
}

void ATParams::setMediaAction(int action) {
    // Unknown actions leave "a" unchanged. Index 12 is "refresh", the action xt_rm2 uses.
    setFromTable("a", action,
                 {"play", "pause", "stop", "forward", "backward", "share", "email", "favor",
                  "download", "move", "info", "perso", "refresh"},
                 false);
}

void ATParams::setMediaQuality(int quality) {
    set("m3", std::to_string(quality));
}

void ATParams::setMediaStream(int stream) {
    set("m4", std::to_string(stream));
}

void ATParams::setMediaSource(int source) {
    setFromTable("m5", source, {"INT", "EXT"}, true);
}

void ATParams::setMediaStreamType(int streamType) {
    setFromTable("m6", streamType, {"clip", "live"}, true);
}

void ATParams::setMediaSize(const std::string& size) {
    set("m7", size);
}

void ATParams::setMediaDuration(const std::string& duration) {
    set("m1", duration);
}

void ATParams::setMediaExtension(int extension) {
    set("m8", std::to_string(extension));
}

void ATParams::setCartId(const std::string& cartId) {
    set("idcart", cartId);
}

void ATParams::setOrderId(const std::string& orderId) {
    set("cmd", orderId);
}

void ATParams::setOrderPrice(const std::string& price) {
    set("roimt", withDecimalPoints(price));
}

void ATParams::setOrderPriceWithoutTaxes(const std::string& price) {
    set("mtht", price);
}

void ATParams::setOrderPriceWithTaxes(const std::string& price) {
    set("mtttc", price);
}

void ATParams::setShippingCostWithoutTaxe(const std::string& withoutTaxes,
                                          const std::string& withTaxes) {
    set("fpht", withoutTaxes);
    set("fp", withTaxes);
}

void ATParams::setTaxes(const std::string& taxes) {
    set("tax", taxes);
}

void ATParams::setPaymentMethod(const std::string& method) {
    set("mp", method);
}

// The text is wrapped in brackets. Example: "express" becomes "[express]".
void ATParams::setDelivery(const std::string& delivery) {
    set("dl", "[" + delivery + "]");
}

void ATParams::setStatus(const std::string& status) {
    set("st", status);
}

void ATParams::setNewCustomer(bool newCustomer) {
    set("newcus", newCustomer ? "1" : "0");
}

void ATParams::setPromotionCode(const std::string& code) {
    set("pcd", code);
}

void ATParams::setDiscountWithTaxes(const std::string& withTaxes, const std::string& withoutTaxes) {
    set("dsc", withTaxes);
    set("dscht", withoutTaxes);
}

// Keys carry the product's number. Example: product "2" sets dsc2, dscht2 and pcode2.
void ATParams::setDiscountForProduct(const std::string& product, const std::string& withTaxes,
                                     const std::string& withoutTaxe, const std::string& code) {
    set("dsc" + product, withTaxes);
    set("dscht" + product, withoutTaxe);
    set("pcode" + product, code);
}

void ATParams::setCustomOrderCritera(const std::string& name, const std::string& value) {
    set("o" + name, value);
}

void ATParams::setType(const std::string& type) {
    set("type", type);
}

void ATParams::setPage(const std::string& page) {
    set("p", page);
}

// The visitor id goes under "an" when identified and under "at" otherwise. The other key keeps any
// earlier value.
void ATParams::setVisitorIdentified(bool identified, const std::string& visitorId,
                                    const std::string& category) {
    set(identified ? "an" : "at", visitorId);
    set("ac", category);
}

void ATParams::setCustomTree(const std::string& tree) {
    set("ptype", tree);
}

// ---- Sending

void ATParams::send(Dictionary parameters) {
    tag_->tagPage("", parameters);
}

void ATParams::xt_sendTag() {
    std::uint8_t nuggAd = 0;
    std::uint8_t tvTracking = 0;
    {
        // The flags are copied and the lock released before acting, because params() and the
        // request paths take mutex_ again.
        const MutexLock lock(mutex_);
        nuggAd = nuggAdRequestPending_;
        tvTracking = TVTrackingRequestPending_;
    }
    // TV tracking wins when both are pending. NuggAd then stays pending for the next xt_sendTag.
    if (!nuggAd && !tvTracking) {
        // The last-hit time is stored here only on the direct path. The TV tracking path stores it
        // when its hit goes out.
        updateTVTLastSessionStart();
        send(params());
    } else if (tvTracking) {
        performTVTrackingRequest();
    } else {
        performNuggAdRequest();
    }
}

void ATParams::xt_click(const std::string& level2, const std::string& clickName, int clickType) {
    setClic(clickType);
    setLevel2(level2);
    set("p", clickName);
}

// Writes every media key for one player event. "m6" comes from live, not from setMediaStreamType.
void ATParams::writeMedia(int mediaType, const std::string& level2, const std::string& playerId,
                          const std::string& mediaName, int action, const std::string& refreshTime,
                          const std::string& mediaDuration, int mediaQuality, int mediaStream,
                          int mediaSource, bool live, const std::string& mediaSize,
                          int mediaExtension) {
    setMediaType(mediaType);
    setLevel2(level2);
    set("plyr", playerId);
    set("p", mediaName);
    setMediaAction(action);
    set("rfsh", refreshTime);
    setMediaDuration(mediaDuration);
    setMediaQuality(mediaQuality);
    setMediaStream(mediaStream);
    setMediaSource(mediaSource);
    set("m6", live ? "live" : "clip");
    setMediaSize(mediaSize);
    setMediaExtension(mediaExtension);
}

void ATParams::xt_rm(int mediaType, const std::string& level2, const std::string& playerId,
                     const std::string& mediaName, int action, const std::string& refreshTime,
                     const std::string& mediaDuration, int mediaQuality, int mediaStream,
                     int mediaSource, bool live, const std::string& mediaSize, int mediaExtension) {
    writeMedia(mediaType, level2, playerId, mediaName, action, refreshTime, mediaDuration,
               mediaQuality, mediaStream, mediaSource, live, mediaSize, mediaExtension);
    // Unparsable text reads as 0, which starts no timer.
    float interval = std::strtof(refreshTime.c_str(), nullptr);
    {
        const MutexLock lock(mutex_);
        rfshTime_ = interval;
    }
    constexpr int kPlay = 0, kPause = 1, kStop = 2;
    if (action == kPlay && interval > 0) {
        // Intervals under 5 seconds are raised to 5. Example: "2" refreshes every 5 s and
        // rfshTime_ becomes 5, while the "rfsh" parameter keeps the caller's "2".
        if (interval < 5) interval = 5;
        {
            const MutexLock lock(mutex_);
            rfshTime_ = interval;
        }
        // The old timer is destroyed before the new one is made, so at most one refresh timer
        // exists.
        refreshTimer_.reset();
        refreshTimer_ =
            std::make_unique<RepeatingTimer>(*tag_->services().mainQueue, interval, [=, this] {
                xt_rm2(mediaType, level2, playerId, mediaName, refreshTime, mediaDuration,
                       mediaQuality, mediaStream, mediaSource, live, mediaSize, mediaExtension);
            });
    } else if (action == kPause || action == kStop) {
        // Other actions leave a running timer as it is.
        refreshTimer_.reset();
    }
    // The hit is sent for every action, after the timer change.
    xt_sendTag();
}

void ATParams::xt_rm2(int mediaType, const std::string& level2, const std::string& playerId,
                      const std::string& mediaName, const std::string& refreshTime,
                      const std::string& mediaDuration, int mediaQuality, int mediaStream,
                      int mediaSource, bool live, const std::string& mediaSize,
                      int mediaExtension) {
    constexpr int kRefresh = 12;
    // Each refresh rewrites the media keys with the refresh action and sends. rfshTime_ and the
    // timer are left untouched.
    writeMedia(mediaType, level2, playerId, mediaName, kRefresh, refreshTime, mediaDuration,
               mediaQuality, mediaStream, mediaSource, live, mediaSize, mediaExtension);
    xt_sendTag();
}

void ATParams::xt_addProduct(const std::string& product, const std::string& quantity,
                             const std::string& priceWithoutTaxe, const std::string& priceWithTaxes,
                             const std::string& taxes, const std::string& discountBeforeTaxes,
                             const std::string& discountWithTaxes,
                             const std::string& discountCode) {
    int number = 0;
    {
        const MutexLock lock(mutex_);
        // Products are numbered from 1 for each ATParams, and the counter is never reset here.
        // Example: the third call writes pdt3, qte3 and so on.
        number = ++countProducts_;
    }
    const std::string n = std::to_string(number);
    set("pdt" + n, product);
    set("qte" + n, quantity);
    set("mtht" + n, withDecimalPoints(priceWithoutTaxe));
    set("mt" + n, withDecimalPoints(priceWithTaxes));
    set("tax" + n, withDecimalPoints(taxes));
    // discountWithTaxes goes to dsc and discountBeforeTaxes to dscht.
    setDiscountForProduct(n, discountWithTaxes, discountBeforeTaxes, discountCode);
    set("p", "");
}

void ATParams::xt_ad(bool impression, bool internal, const std::string& campaign,
                     const std::string& creation, const std::string& variant,
                     const std::string& format, const std::string& emplacement,
                     const std::string& emplacementDetail, const std::string& advertiser,
                     const std::string& product) {
    set("type", "at");
    set("p", "");
    xt_ad_sub(impression, internal, campaign, creation, variant, format, emplacement,
              emplacementDetail, advertiser, product);
}

void ATParams::xt_ad_noat(bool impression, bool internal, const std::string& campaign,
                          const std::string& creation, const std::string& variant,
                          const std::string& format, const std::string& emplacement,
                          const std::string& emplacementDetail, const std::string& advertiser,
                          const std::string& product) {
    xt_ad_sub(impression, internal, campaign, creation, variant, format, emplacement,
              emplacementDetail, advertiser, product);
}

void ATParams::xt_ad_sub(bool impression, bool internal, const std::string& campaign,
                         const std::string& creation, const std::string& variant,
                         const std::string& format, const std::string& emplacement,
                         const std::string& emplacementDetail, const std::string& advertiser,
                         const std::string& product) {
    // Example: internal with campaign "c", format "f" and product "p" gives "INT-c-f||p". Without
    // a campaign the text is just "INT" or "PUB".
    std::string text = internal ? "INT" : "PUB";
    if (!campaign.empty()) {
        text += "-" + campaign;
        if (internal) {
            text += "-" + format + "||" + product;
        } else {
            text += "-" + creation + "-" + variant + "-" + format + "-" + emplacement + "-" +
                    emplacementDetail + "-" + advertiser;
        }
    }
    // Several adverts of one hit make a list.
    const std::string key = impression ? "ati" : "atc";
    const MutexLock lock(mutex_);
    // operator[] adds an empty entry when the key is missing. An empty or non-text entry then lets
    // the new text stand alone. Otherwise "PUB-a" followed by "PUB-b" gives "PUB-a,PUB-b".
    const std::string* existing = params_[key].asString();
    params_.insert_or_assign(key,
                             Value(existing && !existing->empty() ? *existing + "," + text : text));
}

// ---- NuggAd

void ATParams::askNuggAdWithReferrerContent(int content, int style) {
    const MutexLock lock(mutex_);
    // Only records the request; it runs at the next xt_sendTag.
    nuggAdRequestPending_ = 1;
    nuggAdRequestContent_ = content;
    nuggAdRequestStyle_ = style;
}

void ATParams::performNuggAdRequest() {
    const auto predictor = tag_->nuggAdSharedInstance();
    int content = 0;
    int style = 0;
    {
        const MutexLock lock(mutex_);
        // Without a predictor the flag is cleared, so the send below is the request's only
        // outcome.
        if (!predictor) nuggAdRequestPending_ = 0;
        content = nuggAdRequestContent_;
        style = nuggAdRequestStyle_;
    }
    // Without the outside component there is nothing to wait for.
    if (!predictor) {
        send(params());
        return;
    }
    // Zero content and style, as before any ask, choose the plain prediction call.
    if (content == 0 && style == 0) {
        predictor->retrievePrediction();
    } else {
        predictor->retrievePredictionWithReferrerContent(content, style);
    }
}

void ATParams::waitForNuggAdResult(const Notification& notification) {
    Dictionary parameters;
    {
        const MutexLock lock(mutex_);
        // Notifications with no pending request are ignored. Clearing the flag first means only
        // the first of several notifications sends.
        if (!nuggAdRequestPending_) return;
        nuggAdRequestPending_ = 0;
        // Only a success merges the user info. Failure and first-call notifications send the
        // parameters as they are.
        if (notification.name == ATTag::kNuggAdRequestSuccess) {
            const std::string* stc = params_["stc"].asString();
            params_.insert_or_assign(
                "stc", Value(stc ? appendXtcustom(*stc, notification.userInfo, "nuggad")
                                 : setXtcustom(notification.userInfo, "nuggad")));
        }
        // A copy is taken under the lock and sent after it is released.
        parameters = params_;
    }
    send(std::move(parameters));
}

std::string ATParams::setXtcustom(const Value& data, const std::string& key) {
    // Gives a JSON object with the single key mapped to data.
    return json::encode(Value(Dictionary{{key, data}}));
}

std::string ATParams::appendXtcustom(const std::string& existing, const Value& data,
                                     const std::string& key) {
    const auto decoded = json::decode(existing);
    // An existing value that is not a JSON object is replaced rather than merged.
    if (!decoded.hasValue() || !decoded.value().isDictionary()) return setXtcustom(data, key);
    Dictionary object = *decoded.value().asDictionary();
    // A key already present is overwritten.
    object.insert_or_assign(key, data);
    return json::encode(Value(std::move(object)));
}

// ---- TV tracking

void ATParams::askTVTrackingWithUrl(const std::string& url, const std::string& visitDuration) {
    // The URL and duration are kept on the tag, where updateTVTLastSessionStart and the request
    // read them.
    tag_->setTVTUrl(url);
    tag_->setTVTVisitDuration(visitDuration);
    const MutexLock lock(mutex_);
    TVTrackingRequestPending_ = 1;
}

void ATParams::updateTVTLastSessionStart() {
    // Only TV tracking reads the time of the last hit; without it, hits do
    // not write the user defaults.
    if (tag_->TVTUrl().empty()) return;
    storeLastSessionStart(tag_->services());
}

void ATParams::performTVTrackingRequest() {
    {
        const MutexLock lock(mutex_);
        // The flag is cleared before the request, so an xt_sendTag in the meantime sends directly.
        TVTrackingRequestPending_ = 0;
    }
    ATTag* const tag = tag_.get();
    const ATServices& services = tag->services();
    const Date now = services.clock->now();
    const auto last = services.defaults->objectForKey(ATTVTracking::kLastSessionStartKey).asDate();
    // Minutes become seconds. Example: "30" gives 1800. Unparsable text gives 0.
    const double visitSeconds = std::strtod(tag->TVTVisitDuration().c_str(), nullptr) * 60;

    // Sends the hit with the spots as they are stored; needs nothing of this
    // object, so it may run after it is gone.
    const auto sendWithSpots = [tag](Dictionary parameters) {
        // The spots are read when the hit is sent, so after an HTTP answer they include the visit
        // just started.
        const Value tracking =
            ATTVTracking::trackingObject(*tag->services().defaults, tag->services().clock->now());
        // Without a tracking object, "stc" is left untouched.
        if (!tracking.isAbsent()) {
            const std::string* stc = parameters["stc"].asString();
            parameters.insert_or_assign("stc",
                                        Value(stc ? appendXtcustom(*stc, tracking, "tvtracking")
                                                  : setXtcustom(tracking, "tvtracking")));
        }
        storeLastSessionStart(tag->services());
        tag->tagPage("", parameters);
    };

    // Within the visit, the hit is sent at once with no request. Example: a last hit 1000 s ago
    // with a 30-minute visit (1800 s). A missing last time counts as a new visit.
    if (last && now.secondsSince1970 - last->secondsSince1970 <= visitSeconds) {
        tag->setTVTVisitOver(0);
        sendWithSpots(params());
        return;
    }
    // A new visit: ask the partner which spot brought it.
    tag->setTVTVisitOver(1);
    HttpRequest request;
    request.url = tag->TVTUrl();
    request.timeoutSeconds = 30;
    // The tag outlives the request: it holds the handle and cancels it
    // before anything else of it goes.
    tag->setTVTRequest(services.http->send(
        std::move(request), [tag, sendWithSpots, parameters = params()](HttpResult result) {
            Clock& clock = *tag->services().clock;
            std::optional<Value> spot;
            // Only a 200 answer is parsed for a spot. Failures and other statuses start the visit
            // with no spot.
            if (result.hasValue() && result.value().statusCode == 200) {
                spot = ATTVTracking::spotFromAnswer(result.value().body, clock.now());
            }
            // The visit starts whatever the answer, and then the hit is sent.
            ATTVTracking::startVisit(*tag->services().defaults, spot, clock.now());
            sendWithSpots(parameters);
        }));
}

}  // namespace ulvo
