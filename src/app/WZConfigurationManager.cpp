/*
 * Keeps the merged configuration tree and fills it from three sources that all end in
 * loadConfigurationFromDictionary: a dictionary passed in directly, a property-list file found by
 * name or by path, and a document fetched by the remote provider. The environment override, the
 * provider, the plist folder and the delegate live under fieldsMutex_; each method copies what it
 * needs while holding the lock and releases it before any load, fetch or delegate call. The
 * environment override is read from the user defaults at construction and written back there
 * whenever it changes.
 */
#include "app/WZConfigurationManager.h"

#include "app/WZRemoteConfigurationProvider.h"
#include "base/DictionaryHelpers.h"
#include "base/KeyPath.h"
#include "base/Plist.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace ulvo {

// A stored environment is taken only when the defaults hold a string under kEnvironmentKey;
// otherwise no override is set.
WZConfigurationManager::WZConfigurationManager(Platform& platform) : platform_(platform) {
    if (const std::string* stored = platform_.defaults().objectForKey(kEnvironmentKey).asString()) {
        overriddenEnvironment_ = *stored;
    }
}

std::shared_ptr<WZConfigurationManager> WZConfigurationManager::create(Platform& platform) {
    return std::shared_ptr<WZConfigurationManager>(new WZConfigurationManager(platform));
}

// The delegate is copied under the lock and called only after the lock is released, so a delegate
// that calls back into methods taking fieldsMutex_ does not find it held; with no delegate, or one
// that is gone, the tree still updates.
void WZConfigurationManager::loadConfigurationFromDictionary(const Value& dictionary) {
    current_.update([&](const Value& current) { return dictionaryByMerging(current, dictionary); });
    std::shared_ptr<WZConfigurationManagerDelegate> delegate;
    {
        const MutexLock lock(fieldsMutex_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->configurationManagerDidUpdateConfiguration(*this);
}

// Example: resourceName "Config" with no custom folder looks for Config.plist in the bundle's
// resources directory; if that is not a regular file, an empty path is passed on and the load goes
// ahead with nothing read.
void WZConfigurationManager::loadConfigurationFromPlist(const std::string& resourceName) {
    std::filesystem::path folder;
    {
        const MutexLock lock(fieldsMutex_);
        folder = customBundle_;
    }
    if (folder.empty()) folder = BundleInfo::resourcesDirectory();
    const auto candidate = folder / (resourceName + ".plist");
    std::error_code ec;
    // The error_code overload keeps a filesystem error from throwing; such an error counts as not
    // found.
    const bool found = std::filesystem::is_regular_file(candidate, ec);
    Log::format("Path: {}", found ? candidate.string() : std::string("(null)"));
    loadConfigurationBundleWithPath(found ? candidate : std::filesystem::path());
}

// An unreadable file, a plist that cannot be decoded, or a top level that is not a dictionary all
// leave dictionary absent; it is still passed to loadConfigurationFromDictionary, so the delegate
// is told even when nothing was read.
void WZConfigurationManager::loadConfigurationBundleWithPath(const std::filesystem::path& path) {
    Value dictionary;
    if (!path.empty()) {
        if (const auto bytes = files::read(path); bytes.hasValue()) {
            if (auto decoded = plist::decode(bytes.value());
                decoded.hasValue() && decoded.value().isDictionary()) {
                dictionary = std::move(decoded).value();
            }
        }
    }
    if (dictionary.isAbsent()) {
        Log::format("Plist at path: {} does not exist! Configuration will not be loaded",
                    path.empty() ? std::string("(null)") : path.string());
    }
    loadConfigurationFromDictionary(dictionary);
}

void WZConfigurationManager::fetchConfigurationFromURL(const std::string& url, bool persistent,
                                                       WZConfigurationCompletion completion,
                                                       bool shouldLoad) {
    // The default provider is created on the first fetch unless one was set; copying it out lets
    // the fetch run without holding the lock.
    std::shared_ptr<WZRemoteConfigurationProviderProtocol> provider;
    {
        const MutexLock lock(fieldsMutex_);
        if (!provider_) provider_ = WZRemoteConfigurationProvider::create(platform_);
        provider = provider_;
    }
    // The completion holds the store weakly: if the store is gone when the document arrives,
    // nothing is merged, but the caller's completion still runs with the document and the error.
    std::weak_ptr<WZConfigurationManager> weakSelf = weak_from_this();
    provider->fetchAsyncConfigurationWithCompletionBlock(
        [weakSelf, shouldLoad, completion = std::move(completion)](
            const Value& document, const std::optional<Error>& error) {
            // With shouldLoad set, whatever document arrives is merged, whether or not error is
            // set, and this happens before the caller's completion runs, so that completion sees
            // the updated tree.
            if (shouldLoad) {
                if (const auto self = weakSelf.lock())
                    self->loadConfigurationFromDictionary(document);
            }
            if (completion) completion(document, error);
        },
        url, persistent);
}

// Fetch only: the document goes to the completion without being merged.
void WZConfigurationManager::fetchConfigurationFromURL(const std::string& url, bool persistent,
                                                       WZConfigurationCompletion completion) {
    fetchConfigurationFromURL(url, persistent, std::move(completion), false);
}

// Fetch and merge, with the merge done before the completion runs.
void WZConfigurationManager::loadAsyncConfigurationFromURL(const std::string& url, bool persistent,
                                                           WZConfigurationCompletion completion) {
    fetchConfigurationFromURL(url, persistent, std::move(completion), true);
}

Value WZConfigurationManager::valueForConfigurationKeyPath(std::string_view keyPath) const {
    return valueForKeyPath(*current_.read(), keyPath);
}

Value WZConfigurationManager::currentConfiguration() const {
    return *current_.read();
}

// The override takes effect in memory at once and is also persisted to the defaults, where the
// constructor and defaultConfigurationEnvironment read it.
void WZConfigurationManager::overrideConfiguration(const std::string& environment) {
    {
        const MutexLock lock(fieldsMutex_);
        overriddenEnvironment_ = environment;
    }
    platform_.defaults().setObject(Value(environment), kEnvironmentKey);
    platform_.defaults().synchronize();
}

std::optional<std::string> WZConfigurationManager::overriddenConfigurationEnvironment() const {
    const MutexLock lock(fieldsMutex_);
    return overriddenEnvironment_;
}

// An unset or empty override falls back to defaultConfigurationEnvironment, which reads the
// defaults again and returns kProductionEnvironment when no string is stored there.
std::string WZConfigurationManager::configurationEnvironment() const {
    const auto overridden = overriddenConfigurationEnvironment();
    if (overridden && !overridden->empty()) return *overridden;
    return defaultConfigurationEnvironment(platform_);
}

std::string WZConfigurationManager::defaultConfigurationEnvironment(Platform& platform) {
    return platform.defaults().objectForKey(kEnvironmentKey).stringOr(kProductionEnvironment);
}

void WZConfigurationManager::setRemoteConfigurationProvider(
    std::shared_ptr<WZRemoteConfigurationProviderProtocol> provider) {
    const MutexLock lock(fieldsMutex_);
    provider_ = std::move(provider);
}

std::shared_ptr<WZRemoteConfigurationProviderProtocol>
WZConfigurationManager::remoteConfigurationProvider() const {
    const MutexLock lock(fieldsMutex_);
    return provider_;
}

void WZConfigurationManager::setCustomBundle(std::filesystem::path folder) {
    const MutexLock lock(fieldsMutex_);
    customBundle_ = std::move(folder);
}

void WZConfigurationManager::setDelegate(std::weak_ptr<WZConfigurationManagerDelegate> delegate) {
    const MutexLock lock(fieldsMutex_);
    delegate_ = std::move(delegate);
}

std::string WZConfigurationManager::description() const {
    return "<" + className() + ": " + current_.read()->description() + " >";
}

}  // namespace ulvo
