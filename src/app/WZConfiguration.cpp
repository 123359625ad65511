/*
 * Reads the application's four feature switches from the merged configuration tree as booleans
 * under fixed key paths. It also supplies the completion that applies a fetched document in two
 * separate sections.
 */
#include "app/WZConfiguration.h"

#include "app/Versioning.h"
#include "base/BoolValue.h"

namespace ulvo {

WZConfiguration::WZConfiguration(Platform& platform) : WZConfigurationManager(platform) {}

// The object is wrapped in a shared_ptr so that wzConfigurationsLoadingBlock can take
// shared_from_this.
std::shared_ptr<WZConfiguration> WZConfiguration::create(Platform& platform) {
    return std::shared_ptr<WZConfiguration>(new WZConfiguration(platform));
}

std::string WZConfiguration::configurationEnvironment(Platform& platform) {
    return defaultConfigurationEnvironment(platform);
}

// Each switch is the boolean form of whatever value the merged tree holds at keyPath.
bool WZConfiguration::isSwitchOn(std::string_view keyPath) const {
    return boolValue(valueForConfigurationKeyPath(keyPath));
}

bool WZConfiguration::isXITIEnabled() const {
    return isSwitchOn("XITI.active");
}
bool WZConfiguration::isTNSEnabled() const {
    return isSwitchOn("TNS.active");
}
bool WZConfiguration::isGLIMREnabled() const {
    return isSwitchOn("GLIMR.active");
}
bool WZConfiguration::isAnswerEnabled() const {
    return isSwitchOn("Answers.active");
}

// The default section is merged first and the version section second, each as its own load with
// its own delegate notification, so a key set in both ends up with the version section's value; an
// absent or null section is skipped.
WZConfigurationCompletion WZConfiguration::wzConfigurationsLoadingBlock() {
    auto self = std::static_pointer_cast<WZConfiguration>(shared_from_this());
    return [self](const Value& document, const std::optional<Error>&) {
        const Value defaults = document["default"];
        if (!defaults.isAbsent() && !defaults.isNull()) {
            self->loadConfigurationFromDictionary(defaults);
        }
        const Value version = document[Versioning::versionNumber(self->platform().bundle())];
        if (!version.isAbsent() && !version.isNull()) {
            self->loadConfigurationFromDictionary(version);
        }
    };
}

}  // namespace ulvo
