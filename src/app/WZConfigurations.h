// Creates the one application configuration: the built-in dictionary of the
// environment, overlaid with the remote document's sections.
#pragma once

#include <memory>
#include <string>

#include "app/WZConfiguration.h"

namespace ulvo {

class WZConfigurations {
  public:
    static constexpr const char* kStageEnvironment = "WZAppEnvStage";
    static constexpr const char* kDocumentName = "ulvo-ios-conf-stage.json";
    // Info.plist key of the configuration server's base URL.
    static constexpr const char* kServerURLKey = "WZConfigurationServerURL";

    // The process-wide configuration, created on first call. The first call
    // must complete before another thread asks.
    static std::shared_ptr<WZConfiguration> currentConfig(Platform& platform);
    static std::shared_ptr<WZConfiguration> configurationForEnvironment(
        const std::string& environment, Platform& platform);
    static std::string urlForEnvironment(const std::string& environment, Platform& platform);
    static Value mainConfigurationForEnvironment(const std::string& environment);
    static Value createMainStageConfig();
    static Value createMainProductionConfig();
};

}  // namespace ulvo
