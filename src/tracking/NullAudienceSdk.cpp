#include "tracking/NullAudienceSdk.h"

namespace ulvo {

namespace {

class NullBeaconCollector final : public BeaconCollector {
  public:
    void startCollecting() override {}
    void stopCollecting() override {}
    void setTriggerHandler(TriggerHandler) override {}
};

class NullAudienceClient final : public AudienceClient {
  public:
    explicit NullAudienceClient(std::shared_ptr<MainQueue> mainQueue)
        : mainQueue_(std::move(mainQueue)) {}
    void audiencesAndGeotags(Completion completion) override {
        if (!completion) return;
        mainQueue_->post([completion = std::move(completion)] { completion(Value(Dictionary{})); });
    }

  private:
    std::shared_ptr<MainQueue> mainQueue_;
};

}  // namespace

std::shared_ptr<BeaconCollector> NullAudienceSdk::makeBeaconCollector(
    const AudienceConfiguration&) {
    return std::make_shared<NullBeaconCollector>();
}

std::shared_ptr<AudienceClient> NullAudienceSdk::makeAudienceClient(const std::string&) {
    return std::make_shared<NullAudienceClient>(mainQueue_);
}

}  // namespace ulvo
