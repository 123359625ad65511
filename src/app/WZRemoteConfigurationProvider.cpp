#include "app/WZRemoteConfigurationProvider.h"

#include "base/DateFormat.h"
#include "base/DictionaryHelpers.h"
#include "base/Json.h"
#include "platform/Log.h"

namespace ulvo {

WZRemoteConfigurationProvider::WZRemoteConfigurationProvider(Platform& platform,
                                                             std::uint32_t localCacheTime)
    : platform_(platform), localCacheTime_(localCacheTime) {}

std::shared_ptr<WZRemoteConfigurationProvider> WZRemoteConfigurationProvider::create(
    Platform& platform) {
    return providerWithLocalCacheTime(kDefaultLocalCacheTime, platform);
}

std::shared_ptr<WZRemoteConfigurationProvider>
WZRemoteConfigurationProvider::providerWithLocalCacheTime(std::uint32_t seconds,
                                                          Platform& platform) {
    return std::shared_ptr<WZRemoteConfigurationProvider>(
        new WZRemoteConfigurationProvider(platform, seconds));
}

void WZRemoteConfigurationProvider::fetchAsyncConfigurationWithCompletionBlock(
    WZConfigurationCompletion completion, const std::string& url, bool persistent) {
    const auto lastFetch = lastFetchTimeForURL(url);
    if (lastFetch) {
        const double age = platform_.clock().now().secondsSince1970 - lastFetch->secondsSince1970;
        // A time stamp in the future (clock set back) has a negative age and
        // counts as fresh.
        if (!(age > static_cast<double>(localCacheTime_))) {
            completion(cachedConfigurationForURL(url), std::nullopt);
            return;
        }
    }
    fetchFromRemoteWithCompletionBlock(std::move(completion), url, persistent);
}

void WZRemoteConfigurationProvider::fetchFromRemoteWithCompletionBlock(
    WZConfigurationCompletion completion, const std::string& url, bool persistent) {
    std::weak_ptr<WZRemoteConfigurationProvider> weakSelf = weak_from_this();
    // The cache answer for a 304 is read now, on the caller's side of the
    // request, only if the provider still exists when the answer comes.
    auto request = platform_.http().send(
        createRequestForURL(url),
        [weakSelf, completion = std::move(completion), url, persistent](HttpResult result) {
            if (!result.hasValue()) {
                completion(Value{}, result.error());
                return;
            }
            const HttpResponse& response = result.value();
            Log::format("response status code: {}", response.statusCode);
            if (response.statusCode == 304) {
                const auto self = weakSelf.lock();
                completion(self ? self->cachedConfigurationForURL(url) : Value{}, std::nullopt);
                if (self) self->storeConfigurationFetchTimeForURL(url);
                return;
            }
            auto document = json::decode(response.body);
            if (!document.hasValue()) {
                completion(Value{}, document.error());
                return;
            }
            // The callers read the document as an object; any other top
            // level is refused like a parse error and never stored.
            if (!document.value().isDictionary()) {
                completion(Value{}, Error{errordomain::kJson, 0,
                                          "configuration document is not a JSON object"});
                return;
            }
            completion(document.value(), std::nullopt);
            if (!persistent) return;
            if (const auto self = weakSelf.lock()) {
                self->storeConfiguration(document.value(), url);
                self->storeConfigurationFetchTimeForURL(url);
            }
        });
    // The answer goes to the caller even when this provider has gone (it
    // then stores nothing); the platform stops its client before the
    // caller's services go.
    request.detach();
}

HttpRequest WZRemoteConfigurationProvider::createRequestForURL(const std::string& url) const {
    HttpRequest request;
    request.url = url;
    request.method = "GET";
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringLocalCacheData;
    if (const auto lastFetch = lastFetchTimeForURL(url)) {
        request.headers.emplace_back("If-Modified-Since", createHTTPFormatString(*lastFetch));
    }
    return request;
}

std::string WZRemoteConfigurationProvider::createHTTPFormatString(Date date) {
    // Fixed English names in GMT: no locale's formatter (nor ICU, loaded for
    // it during launch) is needed.
    return formatHttpDate(date);
}

void WZRemoteConfigurationProvider::storeConfiguration(const Value& document,
                                                       const std::string& url) {
    UserDefaults& defaults = platform_.defaults();
    defaults.setObject(dictionaryWithoutNulls(document), std::string(kCachedConfigKey) + url);
    defaults.synchronize();
}

void WZRemoteConfigurationProvider::storeConfigurationFetchTimeForURL(const std::string& url) {
    UserDefaults& defaults = platform_.defaults();
    defaults.setObject(Value(platform_.clock().now()),
                       std::string(kCachedConfigFetchTimeKey) + url);
    defaults.synchronize();
}

Value WZRemoteConfigurationProvider::cachedConfigurationForURL(const std::string& url) const {
    const Value cached = platform_.defaults().objectForKey(std::string(kCachedConfigKey) + url);
    return cached.isDictionary() ? cached : Value{};
}

std::optional<Date> WZRemoteConfigurationProvider::lastFetchTimeForURL(
    const std::string& url) const {
    return platform_.defaults().objectForKey(std::string(kCachedConfigFetchTimeKey) + url).asDate();
}

}  // namespace ulvo
