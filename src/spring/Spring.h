// The Spring audience measurement. One Spring per process: `commit` takes an
// event dictionary, Spring adds the device and application fields, writes
// it in the Spring transport text into the path of a GET URL on the
// measurement server and sends it from its request queue. In offline mode
// events wait in a persistent ring buffer and a timer sends them in batches.
//
// Threads: commit/send may be called from any thread. Requests run on the
// request queue, background commits on their own queue, offline batches one
// at a time on the batch queue; the timer ticks on the platform's main
// queue (so a fake clock drives it). No exception leaves a queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Mutex.h"
#include "base/Value.h"
#include "platform/OperationQueue.h"
#include "platform/PendingWork.h"
#include "spring/KMSComparator.h"
#include "spring/KMSPersistentRingBuffer.h"
#include "spring/SpringEnvironment.h"
#include "spring/SpringServices.h"

namespace ulvo {

class Spring : public std::enable_shared_from_this<Spring> {
    struct Private {};

  public:
    static constexpr std::string_view kLibraryVersion = "iOS 1.8.8";
    static constexpr std::string_view kActionKey = "ac";
    static constexpr std::string_view kActionStarted = "spring.STARTED";
    static constexpr std::string_view kActionForeground = "spring.FOREGROUND";
    static constexpr std::string_view kActionBackground = "spring.BACKGROUND";
    static constexpr std::string_view kActionClosed = "spring.CLOSED";
    static constexpr std::string_view kServicePanelSetting = "Spring_Service_Panel";
    static constexpr std::string_view kBase36Digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view kBufferDirectory = ".spring";
    // Bundle-information key of the measurement domain, and its default.
    static constexpr std::string_view kMeasurementDomainKey = "SpringMeasurementDomain";
    static constexpr std::string_view kDefaultMeasurementDomain = "spring-measurement.invalid";

    // initWithSiteAndApplication:application:withSetting:. `settings` may
    // hold "Spring_Service_Panel" (bool). Without an environment, the
    // running Linux system's.
    static std::shared_ptr<Spring> initWithSiteAndApplication(
        std::string site, std::string application, const Value& settings,
        std::optional<SpringEnvironment> environment, SpringServices services);

    Spring(Private, std::string site, std::string application, const Value& settings,
           SpringEnvironment environment, SpringServices services);
    // Stops the timer and waits for the queued work to finish.
    ~Spring();
    Spring(const Spring&) = delete;
    Spring& operator=(const Spring&) = delete;

    // Records one measurement: nothing while tracking is off; the
    // background action is sent from the background queue, everything else
    // goes through send().
    void commit(const Value& event);
    // Buffers the event (offline mode) or queues a request for it.
    void send(const Value& event);
    void sendRequestAsynchron(const Value& event);
    // Sends one GET and blocks; true exactly for status 200 (or when
    // tracking is off, without sending).
    bool sendRequestSynchron(const std::string& url);

    // [[], event with the device and application fields]. Raises
    // IllegalArgumentException when the event is not a dictionary.
    Value generateEventObject(const Value& event) const;
    // The request URL for an array of values, timed now or at `now`.
    std::string createRequest(const Array& array) const;
    std::string createRequest(const Array& array, Date now) const;

    // The transport text. Raises UnsupportedObjectException for dates and
    // data.
    static std::string sf(const Value& object);
    static void sf(const Value& object, std::string& buf);
    // Percent-escapes every byte but ASCII letters, digits, "-", "_" and
    // "."; a missing string is "NULL".
    static std::string encode(std::optional<std::string_view> text);
    static void encode(std::string_view text, std::string& buf);
    // Digits of `value` in `radix` (2 to 36, else IllegalArgumentException).
    static std::string convertNumberToStringWithRadix(std::int64_t value, int radix);
    // The second encoder: repeated element texts become "~<index>".
    static std::string transmission(const Value& object, std::vector<std::string>& stack);
    static std::string compress(const std::string& text, std::vector<std::string>& stack);
    // The request's time value: milliseconds since 1970, whole.
    static std::int64_t requestTime(Date now);

    // One offline batch: up to offlineSendCount buffered events, oldest
    // first, stopping at the first that is not delivered.
    void doSend();
    void startTimers() EXCLUDES(timerMutex_);
    void terminateTimers() EXCLUDES(timerMutex_);

    // The country configuration, keyed by measurement domain.
    Value getConfig() const;
    // Applies the row of this build's measurement domain (the bundle
    // information's "SpringMeasurementDomain"). Called at creation; call it
    // again only before events flow.
    void configure(const Value& config);

    std::optional<std::string> getAI() const;
    std::optional<std::string> getIFV() const;
    std::optional<std::string> getMacAddressId() const;
    std::optional<std::string> getAIinPlainText() const;
    std::optional<std::string> getIFVinPlainText() const;
    std::optional<std::string> getMacAddress() const;
    // Lower-case hexadecimal MD5.
    static std::string md5HexDigest(std::string_view text);

    // Whole seconds since 1970 on the platform's clock.
    std::int64_t getCurrentTime() const;
    void setBufferSize(std::int32_t size);
    // The panel-application hand-off: no panel applications exist on this
    // platform, so it does nothing.
    void urlSchemeTrigger() {}

    // Written only in debug mode.
    void trace(std::string_view message) const;
    // Always written.
    void trace(std::string_view message, std::string_view error) const;

    bool isTracking() const { return tracking_; }
    void setTracking(bool tracking) { tracking_ = tracking; }
    bool debug() const { return debug_; }
    void setDebug(bool debug);
    bool offlineMode() const { return offlineMode_; }
    void setOfflineMode(bool offline) { offlineMode_ = offline; }
    bool panelAppService() const { return panelAppService_; }
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    std::int32_t offlineSendDelay() const { return offlineSendDelay_; }
    // Takes effect from the next tick.
    void setOfflineSendDelay(std::int32_t seconds) { offlineSendDelay_ = seconds; }
    std::int32_t offlineSendCount() const { return offlineSendCount_; }
    void setOfflineSendCount(std::int32_t count) { offlineSendCount_ = count; }
    std::int32_t bufferSize() const { return bufferSize_; }

    const std::string& site() const { return site_; }
    const std::string& application() const { return application_; }
    const std::string& userAgent() const { return userAgent_; }
    const std::string& measurementDomain() const { return measurementDomain_; }
    const std::string& newUrlScheme() const { return newUrlScheme_; }
    const std::string& oldUrlScheme() const { return oldUrlScheme_; }
    // Absent when the buffer file could not be read.
    KMSPersistentRingBuffer* ringBuffer() const { return ringBuffer_.get(); }

    // Blocks until background commits, queued requests and a running
    // offline batch have finished. Not from Spring's own queues.
    void waitUntilAllOperationsAreFinished();

  private:
    void scheduleTickLocked(double delay) REQUIRES(timerMutex_);
    void timerFired(std::uint64_t generation) EXCLUDES(timerMutex_);

    const SpringServices services_;
    const SpringEnvironment environment_;
    const std::string site_;
    const std::string application_;
    const std::string method_ = "http://";
    std::string userAgent_;
    std::string measurementDomain_;

    std::atomic<bool> tracking_{true};
    std::atomic<bool> debug_{false};
    std::atomic<bool> offlineMode_{false};
    std::atomic<bool> panelAppService_{true};
    std::atomic<double> timeout_{10};
    std::atomic<std::int32_t> bufferSize_{1000};
    std::atomic<std::int32_t> offlineSendDelay_{10};
    std::atomic<std::int32_t> offlineSendCount_{20};
    std::atomic<bool> useAppVersion_{false};
    std::atomic<bool> useSystemName_{false};
    std::atomic<bool> useSystemVersion_{false};
    std::atomic<bool> useAppName_{false};
    std::string newUrlScheme_;
    std::string oldUrlScheme_;

    std::shared_ptr<const KMSComparator> comparator_;
    std::unique_ptr<KMSPersistentRingBuffer> ringBuffer_;

    // Held while the tick is posted to or cancelled on the main queue: it
    // comes before the queue's own lock.
    Mutex timerMutex_;
    bool timerRunning_ GUARDED_BY(timerMutex_) = false;
    std::uint64_t timerGeneration_ GUARDED_BY(timerMutex_) = 0;
    MainQueue::TimerId timerId_ GUARDED_BY(timerMutex_) = 0;
    std::atomic<bool> batchPending_{false};

    // Declared last: destroyed first, while everything their work uses is
    // still alive.
    OperationQueue queue_{"spring requests"};
    OperationQueue batchQueue_{"spring offline batches", 1};
    OperationQueue backgroundQueue_{"spring background commits"};
    // After the queues, so that it goes before them.
    PendingWork::Registration queuedWork_;
};

}  // namespace ulvo
