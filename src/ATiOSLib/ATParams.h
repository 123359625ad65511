// The parameters of one hit: filled through the setters, then sent with
// xt_sendTag (through the tag it was made with). Also the rich-media call
// with its refresh timer, the product and advertising calls, and the two
// branches that hold a hit back for an outside answer (NuggAd, TV tracking).
//
// Build and send on one thread (the main thread in the application); the
// refresh timer runs on the main queue. Neither copyable nor movable: its
// notification handler and timer refer to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Mutex.h"
#include "base/Value.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

namespace ulvo {

class ATTag;

class ATParams {
  public:
    // Sends through `tag` (the app's is ATTag::sharedATTag) and keeps it
    // while it lives.
    explicit ATParams(std::shared_ptr<ATTag> tag);
    ~ATParams();
    ATParams(const ATParams&) = delete;
    ATParams& operator=(const ATParams&) = delete;

    // A copy of the parameters written so far.
    Dictionary params() const EXCLUDES(mutex_);
    int countProducts() const EXCLUDES(mutex_);
    float rfshTime() const EXCLUDES(mutex_);
    bool isRefreshing() const;
    bool nuggAdRequestPending() const EXCLUDES(mutex_);
    bool TVTrackingRequestPending() const EXCLUDES(mutex_);

    // Setters; a later call overwrites an earlier value of the same key.
    void setLevel2(const std::string& level2);
    void setLocation(double latitude, double longitude);
    void setPageId(const std::string& pageId, const std::string& chapter, const std::string& date);
    void put(const std::string& key, const std::string& value);
    void setCustomCritera(const std::string& name, const std::string& value);
    void setCustomForm(const std::string& index, const std::string& value);
    void setSearchEngineKeywords(const std::string& keywords, const std::string& numberOfResults);
    void setClic(int clic);
    void setMediaType(int type);
    void setMediaAction(int action);
    void setMediaQuality(int quality);
    void setMediaStream(int stream);
    void setMediaSource(int source);
    void setMediaStreamType(int streamType);
    void setMediaSize(const std::string& size);
    void setMediaDuration(const std::string& duration);
    void setMediaExtension(int extension);
    void setCartId(const std::string& cartId);
    void setOrderId(const std::string& orderId);
    void setOrderPrice(const std::string& price);
    void setOrderPriceWithoutTaxes(const std::string& price);
    void setOrderPriceWithTaxes(const std::string& price);
    void setShippingCostWithoutTaxe(const std::string& withoutTaxes, const std::string& withTaxes);
    void setTaxes(const std::string& taxes);
    void setPaymentMethod(const std::string& method);
    void setDelivery(const std::string& delivery);
    void setStatus(const std::string& status);
    void setNewCustomer(bool newCustomer);
    void setPromotionCode(const std::string& code);
    void setDiscountWithTaxes(const std::string& withTaxes, const std::string& withoutTaxes);
    void setDiscountForProduct(const std::string& product, const std::string& withTaxes,
                               const std::string& withoutTaxe, const std::string& code);
    void setCustomOrderCritera(const std::string& name, const std::string& value);
    void setType(const std::string& type);
    void setPage(const std::string& page);
    void setVisitorIdentified(bool identified, const std::string& visitorId,
                              const std::string& category);
    void setCustomTree(const std::string& tree);

    // Builds and queues the hit (or asks the pending outside service first).
    void xt_sendTag() EXCLUDES(mutex_);
    // An action click: "clic" from the type, "s2" the level 2, "p" the name.
    void xt_click(const std::string& level2, const std::string& clickName, int clickType);
    // The rich-media call; sends at once. Play with a refresh time starts a
    // repeating refresh (at least every 5 s); pause and stop end it.
    void xt_rm(int mediaType, const std::string& level2, const std::string& playerId,
               const std::string& mediaName, int action, const std::string& refreshTime,
               const std::string& mediaDuration, int mediaQuality, int mediaStream, int mediaSource,
               bool live, const std::string& mediaSize, int mediaExtension);
    // The refresh hit of a playing medium.
    void xt_rm2(int mediaType, const std::string& level2, const std::string& playerId,
                const std::string& mediaName, const std::string& refreshTime,
                const std::string& mediaDuration, int mediaQuality, int mediaStream,
                int mediaSource, bool live, const std::string& mediaSize, int mediaExtension);
    // Adds a product, numbered from 1 ("pdt1", "qte1", ...).
    void xt_addProduct(const std::string& product, const std::string& quantity,
                       const std::string& priceWithoutTaxe, const std::string& priceWithTaxes,
                       const std::string& taxes, const std::string& discountBeforeTaxes,
                       const std::string& discountWithTaxes, const std::string& discountCode);
    // An advert impression ("ati") or click ("atc"); internal ("INT") or
    // external ("PUB"). xt_ad also makes the hit an advert hit.
    void xt_ad(bool impression, bool internal, const std::string& campaign,
               const std::string& creation, const std::string& variant, const std::string& format,
               const std::string& emplacement, const std::string& emplacementDetail,
               const std::string& advertiser, const std::string& product);
    void xt_ad_noat(bool impression, bool internal, const std::string& campaign,
                    const std::string& creation, const std::string& variant,
                    const std::string& format, const std::string& emplacement,
                    const std::string& emplacementDetail, const std::string& advertiser,
                    const std::string& product);
    void xt_ad_sub(bool impression, bool internal, const std::string& campaign,
                   const std::string& creation, const std::string& variant,
                   const std::string& format, const std::string& emplacement,
                   const std::string& emplacementDetail, const std::string& advertiser,
                   const std::string& product);
    // Holds the next xt_sendTag back for a NuggAd prediction.
    void askNuggAdWithReferrerContent(int content, int style) EXCLUDES(mutex_);
    // Holds the next xt_sendTag back for the TV-tracking partner (`url`)
    // when more than `visitDuration` minutes passed since the last hit.
    void askTVTrackingWithUrl(const std::string& url, const std::string& visitDuration)
        EXCLUDES(mutex_);

    // The "stc" JSON object text with `data` under `key`: a new object, or
    // merged into an existing one.
    static std::string setXtcustom(const Value& data, const std::string& key);
    static std::string appendXtcustom(const std::string& existing, const Value& data,
                                      const std::string& key);

  private:
    void set(const std::string& key, std::string value) EXCLUDES(mutex_);
    void setFromTable(const std::string& key, int index, std::initializer_list<const char*> names,
                      bool writeEmptyWhenUnknown);
    void send(Dictionary parameters);
    void waitForNuggAdResult(const Notification& notification) EXCLUDES(mutex_);
    void performNuggAdRequest() EXCLUDES(mutex_);
    void performTVTrackingRequest() EXCLUDES(mutex_);
    void updateTVTLastSessionStart();
    void writeMedia(int mediaType, const std::string& level2, const std::string& playerId,
                    const std::string& mediaName, int action, const std::string& refreshTime,
                    const std::string& mediaDuration, int mediaQuality, int mediaStream,
                    int mediaSource, bool live, const std::string& mediaSize, int mediaExtension);

    const std::shared_ptr<ATTag> tag_;
    mutable Mutex mutex_;
    Dictionary params_ GUARDED_BY(mutex_);
    int countProducts_ GUARDED_BY(mutex_) = 0;
    float rfshTime_ GUARDED_BY(mutex_) = 0;
    std::uint8_t nuggAdRequestPending_ GUARDED_BY(mutex_) = 0;
    std::uint8_t TVTrackingRequestPending_ GUARDED_BY(mutex_) = 0;
    int nuggAdRequestContent_ GUARDED_BY(mutex_) = 0;
    int nuggAdRequestStyle_ GUARDED_BY(mutex_) = 0;
    std::unique_ptr<RepeatingTimer> refreshTimer_;  // main thread
    std::vector<NotificationCenter::Observation> observations_;
};

}  // namespace ulvo
