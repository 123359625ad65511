// A general-purpose configuration store: one tree of values, filled from
// dictionaries, property-list files and remote JSON documents, each load a
// deep merge into what is there, answered by dotted key path.
//
// Loads are serialised among themselves; the tree is published as a whole
// (base/PublishedValue.h), so readers take no lock and always see a whole
// tree. The delegate is told
// after every load, outside the lock, on the thread that loaded.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/WZRemoteConfigurationProviderProtocol.h"
#include "base/Mutex.h"
#include "base/PublishedValue.h"
#include "base/Value.h"
#include "platform/Platform.h"

namespace ulvo {

class WZConfigurationManager;

class WZConfigurationManagerDelegate {
  public:
    virtual ~WZConfigurationManagerDelegate() = default;
    virtual void configurationManagerDidUpdateConfiguration(WZConfigurationManager& manager) = 0;
};

class WZConfigurationManager : public std::enable_shared_from_this<WZConfigurationManager> {
  public:
    static constexpr const char* kEnvironmentKey = "WZConfManagerEnvironment";
    static constexpr const char* kProductionEnvironment = "WZAppEnvProduction";

    // Stores are shared: a fetch's completion holds its store weakly.
    static std::shared_ptr<WZConfigurationManager> create(Platform& platform);
    virtual ~WZConfigurationManager() = default;

    void loadConfigurationFromDictionary(const Value& dictionary) EXCLUDES(fieldsMutex_);
    void loadConfigurationFromPlist(const std::string& resourceName) EXCLUDES(fieldsMutex_);
    void loadConfigurationBundleWithPath(const std::filesystem::path& path);

    void fetchConfigurationFromURL(const std::string& url, bool persistent,
                                   WZConfigurationCompletion completion, bool shouldLoad)
        EXCLUDES(fieldsMutex_);
    void fetchConfigurationFromURL(const std::string& url, bool persistent,
                                   WZConfigurationCompletion completion);
    void loadAsyncConfigurationFromURL(const std::string& url, bool persistent,
                                       WZConfigurationCompletion completion);

    Value valueForConfigurationKeyPath(std::string_view keyPath) const;
    // The whole current tree (a dictionary).
    Value currentConfiguration() const;

    void overrideConfiguration(const std::string& environment) EXCLUDES(fieldsMutex_);
    std::optional<std::string> overriddenConfigurationEnvironment() const EXCLUDES(fieldsMutex_);
    std::string configurationEnvironment() const;
    static std::string defaultConfigurationEnvironment(Platform& platform);

    void setRemoteConfigurationProvider(
        std::shared_ptr<WZRemoteConfigurationProviderProtocol> provider) EXCLUDES(fieldsMutex_);
    std::shared_ptr<WZRemoteConfigurationProviderProtocol> remoteConfigurationProvider() const
        EXCLUDES(fieldsMutex_);
    // Folder where property lists are looked up; empty means the resources.
    void setCustomBundle(std::filesystem::path folder) EXCLUDES(fieldsMutex_);
    void setDelegate(std::weak_ptr<WZConfigurationManagerDelegate> delegate) EXCLUDES(fieldsMutex_);

    // "<ClassName: " + the tree's text form + " >".
    std::string description() const;
    virtual std::string className() const { return "WZConfigurationManager"; }

  protected:
    explicit WZConfigurationManager(Platform& platform);
    Platform& platform() const { return platform_; }

  private:
    Platform& platform_;
    PublishedValue<Value> current_{Value(Dictionary{})};
    // Never held while the tree is published or the delegate told.
    mutable Mutex fieldsMutex_;
    std::optional<std::string> overriddenEnvironment_ GUARDED_BY(fieldsMutex_);
    std::shared_ptr<WZRemoteConfigurationProviderProtocol> provider_ GUARDED_BY(fieldsMutex_);
    std::filesystem::path customBundle_ GUARDED_BY(fieldsMutex_);
    std::weak_ptr<WZConfigurationManagerDelegate> delegate_ GUARDED_BY(fieldsMutex_);
};

}  // namespace ulvo
