// The stand-in for the audience SDK: collects nothing, triggers nothing and
// answers every audience request, on the main queue, with no tags.
#pragma once

#include <memory>

#include "platform/MainQueue.h"
#include "tracking/AudienceSdk.h"

namespace ulvo {

class NullAudienceSdk final : public AudienceSdk {
  public:
    explicit NullAudienceSdk(std::shared_ptr<MainQueue> mainQueue)
        : mainQueue_(std::move(mainQueue)) {}

    std::shared_ptr<BeaconCollector> makeBeaconCollector(
        const AudienceConfiguration& configuration) override;
    std::shared_ptr<AudienceClient> makeAudienceClient(const std::string& apiToken) override;

  private:
    std::shared_ptr<MainQueue> mainQueue_;
};

}  // namespace ulvo
