/*
 * Tests that the adapter turns the four application lifecycle events into custom events on its
 * answers service, each with a fixed name and no attributes, and ignores every other event
 * whatever its properties. It also checks the text for each location authorisation code, and the
 * log line that a default-constructed adapter writes for an event.
 */
#include "tracking/WZAnswerTrackingAdapter.h"

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "tracking/LoggingAnswersService.h"
#include "tracking/WZTrackingManager.h"

namespace ulvo {
namespace {

// Keeps each custom event call in order, so a test can count the calls and inspect each name and
// its attributes.
class RecordingAnswers : public AnswersService {
  public:
    void logCustomEventWithName(const std::string& name, const Value& attributes) override {
        events.emplace_back(name, attributes);
    }
    std::vector<std::pair<std::string, Value>> events;
};

TEST(WZAnswerTrackingAdapter, LogsTheFourLifecycleEventsWithoutAttributes) {
    const auto answers = std::make_shared<RecordingAnswers>();
    WZAnswerTrackingAdapter adapter(answers);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {kWZTrackingManagerApplicationDidBecomeActive, "Open App"},
        {kWZTrackingManagerApplicationDidEnterForeground, "Foreground App"},
        {kWZTrackingManagerApplicationDidEnterBackground, "Background App"},
        {kWZTrackingManagerApplicationWillTerminate, "Terminate App"},
    };
    for (const auto& [event, answersName] : cases) {
        // Cleared for each case, so a size of one means this one event caused exactly one call.
        answers->events.clear();
        adapter.trackEventWithName(event, {});
        ASSERT_EQ(answers->events.size(), 1u) << event;
        EXPECT_EQ(answers->events[0].first, answersName);
        // The attributes are absent rather than an empty dictionary.
        EXPECT_TRUE(answers->events[0].second.isAbsent());
    }
}

TEST(WZAnswerTrackingAdapter, IgnoresEveryOtherEvent) {
    const auto answers = std::make_shared<RecordingAnswers>();
    WZAnswerTrackingAdapter adapter(answers);
    // These events carry properties, yet none of them leads to a call.
    adapter.trackEventWithName(kArticlesEvent,
                               Value::dict({{"contentType", "Native list of articles"}}));
    adapter.trackEventWithName(kWZTrackingManagerButtonPressedEvent,
                               Value::dict({{"name", "Current Location Button"}}));
    adapter.trackEventWithName(kWZTrackingManagerOpenWeatherForecastEvent,
                               Value::dict({{"contentType", "web"}, {"cityName", "Oslo"}}));
    adapter.trackEventWithName(kWZTrackingManagerLocationDidChangeAuthorizationEvent,
                               Value::dict({{"status", 3}}));
    EXPECT_TRUE(answers->events.empty());
    EXPECT_EQ(adapter.adapterIdentifier(), "WZAnswerTrackingAdapter");
}

TEST(WZAnswerTrackingAdapter, NamesTheLocationAuthorisationStatuses) {
    // Codes 0 to 4 have names; 5 and -1, outside that range, both come back as "Unknown".
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "Not Determined"}, {1, "Restricted"}, {2, "Denied"},   {3, "Authorize Always"},
        {4, "When in use"},    {5, "Unknown"},    {-1, "Unknown"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(WZAnswerTrackingAdapter::authorizedLocationStatus(status), text);
    }
}

TEST(WZAnswerTrackingAdapter, TheStandInWritesOneLogLinePerEvent) {
    // Created before the adapter, so it catches the line the adapter logs.
    const LogCapture log;
    WZAnswerTrackingAdapter adapter;
    adapter.trackEventWithName(kWZTrackingManagerApplicationDidBecomeActive, {});
    // The attributes show as "(none)" because the lifecycle event is passed on with no attributes.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"answers: custom event \"Open App\" attributes (none)"});
}

}  // namespace
}  // namespace ulvo
