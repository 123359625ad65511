// The application's configuration: the store with its four feature switches.
#pragma once

#include <memory>
#include <string>

#include "app/WZConfigurationManager.h"

namespace ulvo {

class WZConfiguration final : public WZConfigurationManager {
  public:
    static std::shared_ptr<WZConfiguration> create(Platform& platform);

    // The stored environment name, else "WZAppEnvProduction".
    static std::string configurationEnvironment(Platform& platform);

    bool isXITIEnabled() const;
    bool isTNSEnabled() const;
    bool isGLIMREnabled() const;
    bool isAnswerEnabled() const;

    // Applies a remote document section by section: its "default" member,
    // then the member named by the running version; the error is not read.
    // The completion holds this configuration strongly.
    WZConfigurationCompletion wzConfigurationsLoadingBlock();

    std::string className() const override { return "WZConfiguration"; }

  private:
    explicit WZConfiguration(Platform& platform);
    bool isSwitchOn(std::string_view keyPath) const;
};

}  // namespace ulvo
