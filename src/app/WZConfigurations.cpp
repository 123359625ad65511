/*
 * Builds the shared configuration object. currentConfig creates it once through the platform's
 * shared slot, and configurationForEnvironment first loads a built-in dictionary chosen by
 * environment name, then starts a fetch of the remote document, whose loading block applies it
 * section by section. The document URL is the bundle's server base with the document name resolved
 * against it. The stage and production built-ins differ only in the WZConfigurationExample flag.
 */
#include "app/WZConfigurations.h"

#include "base/Url.h"

namespace ulvo {

namespace {

// Every section other than the example flag is the dictionary {"active": true}; isStage only
// decides the WZConfigurationExample value.
Value mainConfig(bool isStage) {
    const auto active = [] { return Value::dict({{"active", true}}); };
    return Value::dict({
        {"WZConfigurationExample", isStage},
        {"TNS", active()},
        {"GLIMR", active()},
        {"XITI", active()},
        {"Answers", active()},
    });
}

}  // namespace

std::shared_ptr<WZConfiguration> WZConfigurations::currentConfig(Platform& platform) {
    // The factory runs only when the platform holds no shared WZConfiguration yet; later calls
    // return that same object.
    return platform.shared<WZConfiguration>([&platform] {
        return configurationForEnvironment(WZConfiguration::configurationEnvironment(platform),
                                           platform);
    });
}

std::shared_ptr<WZConfiguration> WZConfigurations::configurationForEnvironment(
    const std::string& environment, Platform& platform) {
    auto configuration = WZConfiguration::create(platform);
    const std::string url = urlForEnvironment(environment, platform);
    // The built-in sections are loaded before the fetch is started, so what the loading block
    // applies from the document goes on top of them.
    configuration->loadConfigurationFromDictionary(mainConfigurationForEnvironment(environment));
    // The store does not merge the document itself; the loading block
    // applies it section by section.
    configuration->fetchConfigurationFromURL(url, true,
                                             configuration->wzConfigurationsLoadingBlock());
    return configuration;
}

std::string WZConfigurations::urlForEnvironment(const std::string&, Platform& platform) {
    // The same document and server serve every environment.
    const std::string base = platform.bundle().string(kServerURLKey, "http://127.0.0.1:4567/");
    if (const auto baseUrl = Url::parse(base)) {
        if (const auto resolved = baseUrl->resolve(kDocumentName)) return resolved->toString();
    }
    // This fallback for a base that does not parse or resolve is plain concatenation, and no slash
    // is added between the parts.
    return base + kDocumentName;
}

Value WZConfigurations::mainConfigurationForEnvironment(const std::string& environment) {
    // Any other name, including an empty one, gets the production built-ins.
    return environment == kStageEnvironment ? createMainStageConfig()
                                            : createMainProductionConfig();
}

Value WZConfigurations::createMainStageConfig() {
    return mainConfig(true);
}
Value WZConfigurations::createMainProductionConfig() {
    return mainConfig(false);
}

}  // namespace ulvo
