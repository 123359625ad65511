/*
 * Tests that WZTrackingManager passes each event to its adapters in the order they were added,
 * keeping duplicates and leaving absent properties absent. Removal matches identifiers exactly and
 * takes out every match. Delivery works on a snapshot of the list: an adapter removed during a
 * delivery still gets that event and is released once the delivery ends. The last test tracks
 * events from a second thread while adapters are added and removed, and the original adapter must
 * get every event.
 */
#include "tracking/WZTrackingManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace ulvo {
namespace {

class RecordingAdapter : public WZTrackingAdapter {
  public:
    // The journal is not owned, so it must outlive the adapter; all adapters in a test share it,
    // which records the order of calls across adapters.
    RecordingAdapter(std::string identifier, std::vector<std::string>* journal)
        : identifier_(std::move(identifier)), journal_(journal) {}
    void trackEventWithName(const std::string& name, const Value& properties) override {
        // Each entry reads identifier:event:properties, with "absent" when the event came with no
        // properties.
        journal_->push_back(identifier_ + ":" + name +
                            (properties.isAbsent() ? ":absent" : ":" + properties.description()));
    }
    std::string adapterIdentifier() const override { return identifier_; }

  private:
    std::string identifier_;
    std::vector<std::string>* journal_;
};

TEST(WZTrackingManager, DeliversInOrderAndKeepsAbsentPropertiesAbsent) {
    std::vector<std::string> journal;
    WZTrackingManager manager;
    // Tracking with no adapters does nothing.
    manager.trackEventWithName("Early");  // nobody listens yet: no error
    auto answers = std::make_shared<RecordingAdapter>("WZAnswerTrackingAdapter", &journal);
    manager.addAdapter(answers);
    manager.addAdapter(std::make_shared<RecordingAdapter>("WZXitiAdapter", &journal));
    // The same pointer added twice gets each event twice, once at each of its places in the list.
    manager.addAdapter(answers);  // twice: receives each event twice
    manager.trackEventWithName(kWZTrackingManagerApplicationDidBecomeActive);
    EXPECT_EQ(journal,
              (std::vector<std::string>{
                  "WZAnswerTrackingAdapter:WZTrackingManagerApplicationDidBecomeActive:absent",
                  "WZXitiAdapter:WZTrackingManagerApplicationDidBecomeActive:absent",
                  "WZAnswerTrackingAdapter:WZTrackingManagerApplicationDidBecomeActive:absent",
              }));
}

TEST(WZTrackingManager, RemovesByExactIdentifierOnly) {
    std::vector<std::string> journal;
    WZTrackingManager manager;
    manager.addAdapter(std::make_shared<RecordingAdapter>("WZSpringTrackingAdapter", &journal));
    manager.addAdapter(std::make_shared<RecordingAdapter>("WZXitiAdapter", &journal));
    manager.addAdapter(std::make_shared<RecordingAdapter>("WZXitiAdapter", &journal));
    // The lower-case name matches nothing, so matching is case-sensitive; the exact name then
    // removes both Xiti entries.
    manager.removeAdapterWithIdentifier("wzxitiadapter");
    EXPECT_EQ(manager.adapters().size(), 3u);
    manager.removeAdapterWithIdentifier("WZXitiAdapter");
    ASSERT_EQ(manager.adapters().size(), 1u);
    EXPECT_EQ(manager.adapters().front()->adapterIdentifier(), "WZSpringTrackingAdapter");
}

TEST(WZTrackingManager, ADeliveryKeepsItsSnapshotWhileTheListChanges) {
    WZTrackingManager manager;
    std::vector<std::string> journal;

    class RemovingAdapter : public WZTrackingAdapter {
      public:
        explicit RemovingAdapter(WZTrackingManager& m) : manager_(m) {}
        void trackEventWithName(const std::string&, const Value&) override {
            // Removes the Xiti adapter in the middle of a delivery.
            manager_.removeAdapterWithIdentifier("WZXitiAdapter");
        }
        std::string adapterIdentifier() const override { return "Remover"; }

      private:
        WZTrackingManager& manager_;
    };
    // Added first, so it runs before the Xiti adapter within the same delivery.
    manager.addAdapter(std::make_shared<RemovingAdapter>(manager));
    auto xiti = std::make_shared<RecordingAdapter>("WZXitiAdapter", &journal);
    // After the move the manager is the only owner, so the expiry below shows that the delivery's
    // snapshot let go of the adapter when it ended.
    const std::weak_ptr<RecordingAdapter> removed = xiti;
    manager.addAdapter(std::move(xiti));
    manager.trackEventWithName("First", Value::dict({{"status", 3}}));
    // Removed during that delivery, still reached by it, gone once it ended.
    EXPECT_TRUE(removed.expired());
    manager.trackEventWithName("Second");
    // Only "First" reached it; "Second" came after the removal.
    ASSERT_EQ(journal.size(), 1u);  // reached by the first only
    EXPECT_NE(journal[0].find("First"), std::string::npos);
}

TEST(WZTrackingManager, ConcurrentDeliveryAndChanges) {
    WZTrackingManager manager;
    class CountingAdapter : public WZTrackingAdapter {
      public:
        void trackEventWithName(const std::string&, const Value&) override { ++count; }
        std::string adapterIdentifier() const override { return "Counter"; }
        // Atomic because the ticks are counted on the sender thread while the main thread reads
        // the count after join.
        std::atomic<int> count{0};
    };
    auto counter = std::make_shared<CountingAdapter>();
    manager.addAdapter(counter);
    std::thread sender([&] {
        for (int i = 0; i < 2000; ++i)
            manager.trackEventWithName("Tick");
    });
    // Meanwhile the main thread adds 200 more adapters and tries to remove "Other", an identifier
    // that never matches, so the list only grows.
    for (int i = 0; i < 200; ++i) {
        manager.addAdapter(std::make_shared<CountingAdapter>());
        manager.removeAdapterWithIdentifier("Other");
    }
    sender.join();
    // Exactly 2000, so no event was lost or delivered twice while the list changed.
    EXPECT_EQ(counter->count.load(), 2000);
}

}  // namespace
}  // namespace ulvo
