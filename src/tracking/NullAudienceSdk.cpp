/*
 * Provides do-nothing audience SDK objects. The beacon collector only records whether it was
 * started or stopped, and it drops any trigger handler. The audience client answers each request
 * with an empty dictionary, posted to the main queue the SDK was built with. Each make call
 * returns a new object and ignores its configuration or token.
 */
#include "tracking/NullAudienceSdk.h"

namespace ulvo {

namespace {

class NullBeaconCollector final : public BeaconCollector {
  public:
    // Collects nothing, but keeps the state the app asked for.
    void startCollecting() override { collecting_ = true; }
    void stopCollecting() override { collecting_ = false; }
    bool isCollecting() const override { return collecting_; }
    void setTriggerHandler(TriggerHandler) override {}

  private:
    bool collecting_ = false;
};

class NullAudienceClient final : public AudienceClient {
  public:
    explicit NullAudienceClient(std::shared_ptr<MainQueue> mainQueue)
        : mainQueue_(std::move(mainQueue)) {}
    void audiencesAndGeotags(Completion completion) override {
        // An empty completion is dropped here instead of being posted, so nothing empty is ever
        // invoked.
        if (!completion) return;
        // Posting keeps the client's promise to answer on the main queue, even when the request
        // itself comes from there.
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
