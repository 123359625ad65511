// Fetches a JSON configuration document from a URL, keeps the last document
// and the time of the last fetch per URL in user defaults, answers from that
// copy while it is younger than the cache time, and otherwise asks the
// server with a conditional request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/WZRemoteConfigurationProviderProtocol.h"
#include "platform/HttpClient.h"
#include "platform/Platform.h"

namespace ulvo {

class WZRemoteConfigurationProvider final
    : public WZRemoteConfigurationProviderProtocol,
      public std::enable_shared_from_this<WZRemoteConfigurationProvider> {
  public:
    static constexpr std::uint32_t kDefaultLocalCacheTime = 600;
    static constexpr const char* kCachedConfigKey = "WZRemoteConfigurationFactoryCachedConfigKey";
    static constexpr const char* kCachedConfigFetchTimeKey =
        "WZRemoteConfigurationFactoryCachedConfigFetchTimeKey";

    // Providers are shared: the network completion holds them weakly.
    static std::shared_ptr<WZRemoteConfigurationProvider> create(Platform& platform);
    static std::shared_ptr<WZRemoteConfigurationProvider> providerWithLocalCacheTime(
        std::uint32_t seconds, Platform& platform);

    std::uint32_t localCacheTime() const { return localCacheTime_; }

    void fetchAsyncConfigurationWithCompletionBlock(WZConfigurationCompletion completion,
                                                    const std::string& url,
                                                    bool persistent) override;
    // The unconditional network fetch.
    void fetchFromRemoteWithCompletionBlock(WZConfigurationCompletion completion,
                                            const std::string& url, bool persistent);

    HttpRequest createRequestForURL(const std::string& url) const;
    static std::string createHTTPFormatString(Date date);

    void storeConfiguration(const Value& document, const std::string& url);
    void storeConfigurationFetchTimeForURL(const std::string& url);
    Value cachedConfigurationForURL(const std::string& url) const;
    std::optional<Date> lastFetchTimeForURL(const std::string& url) const;

  private:
    WZRemoteConfigurationProvider(Platform& platform, std::uint32_t localCacheTime);

    Platform& platform_;
    const std::uint32_t localCacheTime_;
};

}  // namespace ulvo
