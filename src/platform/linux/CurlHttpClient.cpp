#include "platform/linux/CurlHttpClient.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/CondVar.h"
#include "base/Mutex.h"
#include "platform/Log.h"
#include "platform/linux/CurlLibrary.h"

namespace ulvo {

namespace {

struct ListDeleter {
    const CurlLibrary* curl;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

Error transportError(long code, std::string message) {
    return Error{errordomain::kUrl, code, std::move(message)};
}

long mapCurlCode(CURLcode code, long osErrno) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return urlerror::kTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return urlerror::kCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return osErrno == ENETUNREACH || osErrno == ENETDOWN ? urlerror::kNotConnectedToInternet
                                                                 : urlerror::kCannotConnectToHost;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return urlerror::kUnsupportedUrl;
        case CURLE_URL_MALFORMAT:
            return urlerror::kBadUrl;
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_WRITE_ERROR:
            return urlerror::kCancelled;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return urlerror::kNetworkConnectionLost;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return urlerror::kSecureConnectionFailed;
        default:
            return urlerror::kUnknown;
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// What a caller's cancel and the callbacks that run its code agree on: the
// code runs under the lock, so a cancel that returns has seen the last of it.
// That code may start or cancel requests: this lock comes before the
// engine's.
struct CallbackGuard {
    Mutex mutex;
    std::atomic<bool> cancelled{false};
};

// Per-transfer state the curl callbacks write into.
struct Transfer {
    const CurlLibrary* curl = nullptr;
    CURL* easy = nullptr;
    HttpResponse response;
    HttpClient::StreamHandlers* streaming = nullptr;
    CallbackGuard* guard = nullptr;  // null for a blocking request
    bool headDelivered = false;
    bool refused = false;  // a stream handler returned false

    bool cancelledByOwner() const { return guard && guard->cancelled.load(); }

    // Hands the status and headers to a streaming caller once.
    bool deliverHead() {
        if (headDelivered || !streaming) return true;
        headDelivered = true;
        curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
        char* url = nullptr;
        curl->easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        if (url) response.url = url;
        if (!streaming->onResponse) return true;
        const MutexLock lock(guard->mutex);
        if (guard->cancelled || !streaming->onResponse(response)) {
            refused = !guard->cancelled;
            return false;
        }
        return true;
    }

    bool deliverChunk(std::string_view chunk) {
        if (!streaming->onData) return true;
        const MutexLock lock(guard->mutex);
        if (guard->cancelled || !streaming->onData(chunk)) {
            refused = !guard->cancelled;
            return false;
        }
        return true;
    }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (transfer.cancelledByOwner()) return 0;
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: a redirect or an interim answer; start over.
        transfer.response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        transfer.response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                               std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.cancelledByOwner()) return 0;
    if (!transfer.streaming) {
        transfer.response.body.append(data, length);
        return length;
    }
    if (!transfer.deliverHead() || !transfer.deliverChunk({data, length})) return 0;
    return length;
}

Error cancelledError() {
    return transportError(urlerror::kCancelled, "cancelled");
}

// Handles kept for reuse, a few at most. Thread-safe.
template <typename Handle>
class IdleHandles {
  public:
    // A kept handle, or null.
    Handle* take() EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        if (handles_.empty()) return nullptr;
        Handle* handle = handles_.back();
        handles_.pop_back();
        return handle;
    }
    // Keeps `handle`; false when enough are kept (the caller frees it).
    bool keep(Handle* handle) EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        if (handles_.size() >= kMaxIdle) return false;
        handles_.push_back(handle);
        return true;
    }
    std::vector<Handle*> drain() EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        return std::exchange(handles_, {});
    }

  private:
    static constexpr std::size_t kMaxIdle = 8;
    Mutex mutex_;
    std::vector<Handle*> handles_ GUARDED_BY(mutex_);
};

// Connections, DNS answers and TLS sessions shared by every transfer of a
// client, and its idle transfer handles.
struct Connections {
    const CurlLibrary& curl;
    CURLSH* handle = nullptr;
    std::array<Mutex, CURL_LOCK_DATA_LAST> locks;

    explicit Connections(const CurlLibrary& library) : curl(library) {
        handle = curl.share_init();
        curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl.share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl.share_setopt(handle, CURLSHOPT_LOCKFUNC, &Connections::lock);
        curl.share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Connections::unlock);
    }
    ~Connections() {
        for (CURLM* multi : idleMultis.drain())
            curl.multi_cleanup(multi);
        for (CURL* easy : idle.drain())
            curl.easy_cleanup(easy);
        for (CURL* easy : idlePlain.drain())
            curl.easy_cleanup(easy);
        curl.share_cleanup(handle);
    }
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // Transfer handles are kept for reuse: making and freeing one per
    // request costs about as much as a loopback round trip. So are the
    // multi handles of blocking requests.
    IdleHandles<CURL> idle;
    // Handles that only ever ran plain requests (see Exchange::isPlain):
    // they keep the options every request sets alike, so a plain request
    // on one sets only its own (a reset and a full set-up cost about a tenth
    // of a small loopback request).
    IdleHandles<CURL> idlePlain;
    IdleHandles<CURLM> idleMultis;

    // A handle for a request; `preset` tells whether it is one of idlePlain.
    CURL* acquire(bool plain, bool& preset) {
        preset = false;
        if (plain) {
            if (CURL* easy = idlePlain.take()) {
                preset = true;
                return easy;
            }
        }
        if (CURL* easy = idle.take()) {
            curl.easy_reset(easy);
            return easy;
        }
        return curl.easy_init();
    }
    void release(CURL* easy, bool plain) {
        if (!(plain ? idlePlain : idle).keep(easy)) curl.easy_cleanup(easy);
    }
    CURLM* acquireMulti() {
        CURLM* multi = idleMultis.take();
        return multi ? multi : curl.multi_init();
    }
    void releaseMulti(CURLM* multi) {
        if (!idleMultis.keep(multi)) curl.multi_cleanup(multi);
    }

    // libcurl pairs each lock with an unlock: not something the analysis sees.
    static void lock(CURL*, curl_lock_data data, curl_lock_access,
                     void* user) NO_THREAD_SAFETY_ANALYSIS {
        static_cast<Connections*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) NO_THREAD_SAFETY_ANALYSIS {
        static_cast<Connections*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

// One request on a transfer handle set up for it; the request (its body
// above all, which curl does not copy) must outlive it.
class Exchange {
  public:
    Exchange(Connections& connections, const HttpRequest& request,
             HttpClient::StreamHandlers* streaming, CallbackGuard* guard)
        : connections_(connections),
          request_(request),
          plain_(isPlain(request)),
          easy_(connections.acquire(plain_, preset_)),
          headers_(nullptr, ListDeleter{&connections.curl}) {
        transfer_.curl = &connections.curl;
        transfer_.easy = easy_;
        transfer_.streaming = streaming;
        transfer_.guard = guard;
        if (easy_) configure();
    }
    ~Exchange() {
        if (easy_) connections_.release(easy_, plain_);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Null when no transfer handle could be made.
    CURL* easy() const { return easy_; }

    // The outcome of a transfer that ended with `code`.
    HttpResult finish(CURLcode code) {
        const CurlLibrary& curl = connections_.curl;
        if (!easy_) return transportError(urlerror::kUnknown, "cannot create a transfer");
        if (code != CURLE_OK) {
            if (transfer_.refused) return cancelledError();
            long osErrno = 0;
            curl.easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
            std::string message = errorText_[0] ? errorText_ : curl.easy_strerror(code);
            return transportError(mapCurlCode(code, osErrno), std::move(message));
        }
        curl.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &transfer_.response.statusCode);
        char* finalUrl = nullptr;
        curl.easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &finalUrl);
        transfer_.response.url = finalUrl ? finalUrl : request_.url;
        // A streamed response with an empty body still gets its head.
        if (transfer_.streaming && !transfer_.deliverHead()) return cancelledError();
        return std::move(transfer_.response);
    }

  private:
    // A GET without headers or body: it sets no option that another
    // request would have to clear.
    static bool isPlain(const HttpRequest& request) {
        return request.method == "GET" && request.headers.empty() && request.body.empty();
    }

    // The options every request sets alike.
    void configureCommon() {
        const CurlLibrary& curl = connections_.curl;
        CURL* const e = easy_;
        curl.easy_setopt(e, CURLOPT_SHARE, connections_.handle);
        curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl.easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
        curl.easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
        curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    }

    void configure() {
        const CurlLibrary& curl = connections_.curl;
        for (const auto& [name, value] : request_.headers) {
            const std::string line = name + ": " + value;
            append(line.c_str());
        }
        // curl adds "Expect: 100-continue" to large bodies; the platform does not.
        if (!request_.body.empty()) append("Expect:");

        if (!preset_) configureCommon();
        CURL* const e = easy_;
        curl.easy_setopt(e, CURLOPT_URL, request_.url.c_str());
        curl.easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
        curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get());
        curl.easy_setopt(e, CURLOPT_HEADERDATA, &transfer_);
        curl.easy_setopt(e, CURLOPT_WRITEDATA, &transfer_);
        curl.easy_setopt(e, CURLOPT_PRIVATE, this);
        const double timeout = request_.timeoutSeconds > 0 ? request_.timeoutSeconds : 60;
        curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000));
        if (request_.method == "GET") {
            curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (request_.method == "HEAD") {
            curl.easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
        }
        if (!request_.body.empty()) {
            curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request_.body.size()));
            curl.easy_setopt(e, CURLOPT_POSTFIELDS, request_.body.data());
        }
    }

    void append(const char* line) {
        curl_slist* const appended = connections_.curl.slist_append(headers_.get(), line);
        if (!appended) return;
        (void)headers_.release();
        headers_.reset(appended);
    }

    Connections& connections_;
    const HttpRequest& request_;
    const bool plain_;
    bool preset_ = false;  // set by acquire(), before easy_
    CURL* const easy_;
    std::unique_ptr<curl_slist, ListDeleter> headers_;
    Transfer transfer_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

// Reads the transfers a multi handle has finished: (exchange, code) pairs.
template <typename OnDone>
void takeFinished(const CurlLibrary& curl, CURLM* multi, const OnDone& onDone) {
    int left = 0;
    while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Exchange* exchange = nullptr;
        curl.easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &exchange);
        onDone(exchange, message->data.result);
    }
}

// The longest a multi handle waits for its sockets before looking again;
// wake-ups (a new request, a cancel, stop) end the wait at once.
constexpr int kPollMilliseconds = 1000;

}  // namespace

// One asynchronous request, from send() until its completion has returned
// or it was cancelled.
struct CurlHttpClient::Job final : HttpRequestHandle::Cancellable {
    std::weak_ptr<Engine> engine;
    HttpRequest request;
    Completion completion;
    StreamHandlers handlers;
    bool streaming = false;
    CallbackGuard guard;
    std::unique_ptr<Exchange> exchange;  // on the transfer thread, while it runs

    void cancel() override;
    // Runs the completion (or the stream's onComplete) unless cancelled.
    void complete(HttpResult result) {
        {
            const MutexLock lock(guard.mutex);
            if (!guard.cancelled) {
                if (streaming) {
                    if (handlers.onComplete) handlers.onComplete(std::move(result));
                } else if (completion) {
                    completion(std::move(result));
                }
            }
        }
        // What the handlers captured goes now, not with the last handle.
        completion = nullptr;
        handlers = {};
    }
};

class CurlHttpClient::Engine : public std::enable_shared_from_this<Engine> {
  public:
    ~Engine() {
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    // Connections made on first use; null when libcurl cannot be loaded.
    Connections* connections() {
        std::call_once(connectionsOnce_, [this] {
            if (const CurlLibrary* curl = CurlLibrary::get()) {
                connections_ = std::make_unique<Connections>(*curl);
            }
        });
        return connections_.get();
    }

    // Hands the job to the transfer thread, started by the first one. That
    // thread loads libcurl, not the caller: the app's first request is sent
    // from the main thread during launch, which then goes on at once.
    void start(const std::shared_ptr<Job>& job) EXCLUDES(mutex_) {
        std::optional<HttpResult> refused;
        {
            const MutexLock lock(mutex_);
            if (stopping_) {
                refused = cancelledError();
            } else if (unusable_) {
                refused = *unusable_;
            } else {
                if (!thread_.joinable()) {
                    thread_ = std::thread([self = shared_from_this()] { self->run(); });
                    transferThread_ = thread_.get_id();
                }
                incoming_.push_back(job);
                ++asyncPending_;
                // Before its multi handle exists the thread has not yet
                // looked at the incoming requests.
                if (multi_) connections_->curl.multi_wakeup(multi_);
                return;
            }
        }
        job->complete(std::move(*refused));
    }

    HttpResult perform(const HttpRequest& request) EXCLUDES(mutex_) {
        Connections* const connections = this->connections();
        if (!connections) return noLibrary();
        const CurlLibrary& curl = connections->curl;
        CURLM* const multi = connections->acquireMulti();
        if (!multi) return transportError(urlerror::kUnknown, "cannot create a transfer");
        {
            const MutexLock lock(mutex_);
            if (stopping_) {
                connections->releaseMulti(multi);
                return cancelledError();
            }
            blocking_.push_back(multi);
        }
        std::optional<HttpResult> result;
        {
            Exchange exchange(*connections, request, nullptr, nullptr);
            if (exchange.easy() && curl.multi_add_handle(multi, exchange.easy()) == CURLM_OK) {
                while (!result) {
                    int running = 0;
                    curl.multi_perform(multi, &running);
                    takeFinished(curl, multi,
                                 [&](Exchange*, CURLcode code) { result = exchange.finish(code); });
                    if (result) break;
                    if (stopping_.load()) {
                        result = cancelledError();
                        break;
                    }
                    curl.multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
                }
                curl.multi_remove_handle(multi, exchange.easy());
            } else {
                result = exchange.finish(CURLE_FAILED_INIT);
            }
        }
        {
            const MutexLock lock(mutex_);
            std::erase(blocking_, multi);
            idle_.notifyAll();
        }
        connections->releaseMulti(multi);
        return std::move(*result);
    }

    void stop() EXCLUDES(mutex_) {
        std::thread thread;
        {
            const MutexLock lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
            // A multi handle exists only once the connections do.
            if (multi_) connections_->curl.multi_wakeup(multi_);
            for (CURLM* multi : blocking_)
                connections_->curl.multi_wakeup(multi);
            thread = std::move(thread_);
        }
        if (!thread.joinable()) return;
        // The last owner may let go inside a completion: the thread then ends
        // on its own, holding the engine until it has.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
        // Blocking requests return promptly once woken; wait for them so
        // that nothing still uses the connections afterwards.
        const MutexLock lock(mutex_);
        idle_.wait(mutex_, [this]() REQUIRES(mutex_) { return blocking_.empty(); });
    }

    void wake() EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        if (multi_) connections_->curl.multi_wakeup(multi_);
    }

    bool onTransferThread() const { return std::this_thread::get_id() == transferThread_.load(); }

    std::size_t inFlight() const EXCLUDES(mutex_) {
        const MutexLock lock(mutex_);
        return asyncPending_ + blocking_.size();
    }

    void waitForAll() EXCLUDES(mutex_) {
        if (onTransferThread()) return;  // a completion waiting for itself
        const MutexLock lock(mutex_);
        idle_.wait(mutex_, [this]() REQUIRES(mutex_) { return asyncPending_ == 0; });
    }

  private:
    static Error noLibrary() {
        return transportError(urlerror::kUnknown,
                              "no HTTP client library: " + CurlLibrary::loadError());
    }

    // The transfer thread: takes new requests, drops cancelled ones, drives
    // the transfers and completes those that end, until stop().
    void run() EXCLUDES(mutex_) {
        if (!startTransfers()) return;
        const CurlLibrary& curl = connections_->curl;
        std::vector<std::shared_ptr<Job>> running;
        const auto forget = [&](const std::shared_ptr<Job>& job) {
            curl.multi_remove_handle(multi_, job->exchange->easy());
            job->exchange.reset();
            std::erase(running, job);
        };
        bool stopping = false;
        while (!stopping) {
            std::deque<std::shared_ptr<Job>> incoming;
            {
                const MutexLock lock(mutex_);
                incoming.swap(incoming_);
                stopping = stopping_;
            }
            for (auto& job : incoming) {
                job->exchange = std::make_unique<Exchange>(
                    *connections_, job->request, job->streaming ? &job->handlers : nullptr,
                    &job->guard);
                if (!job->exchange->easy() ||
                    curl.multi_add_handle(multi_, job->exchange->easy()) != CURLM_OK) {
                    HttpResult failed = job->exchange->finish(CURLE_FAILED_INIT);
                    job->exchange.reset();
                    finish(*job, std::move(failed));
                    continue;
                }
                running.push_back(std::move(job));
            }
            if (stopping) break;
            for (const auto& job : std::vector(running)) {
                if (!job->guard.cancelled) continue;
                forget(job);
                finish(*job, std::nullopt);
            }
            int active = 0;
            curl.multi_perform(multi_, &active);
            std::vector<std::pair<Exchange*, CURLcode>> done;
            takeFinished(curl, multi_, [&](Exchange* exchange, CURLcode code) {
                done.emplace_back(exchange, code);
            });
            for (const auto& [exchange, code] : done) {
                Exchange* const finished = exchange;  // a lambda cannot capture a binding
                const auto it = std::find_if(running.begin(), running.end(), [&](const auto& job) {
                    return job->exchange.get() == finished;
                });
                if (it == running.end()) continue;
                const std::shared_ptr<Job> job = *it;
                HttpResult result = exchange->finish(code);
                forget(job);
                finish(*job, std::move(result));
            }
            curl.multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
        }
        // Stopped: whatever is still here ends as cancelled.
        for (const auto& job : std::vector(running)) {
            forget(job);
            finish(*job, cancelledError());
        }
        const MutexLock lock(mutex_);
        curl.multi_cleanup(multi_);
        multi_ = nullptr;
    }

    // Loads the library and makes the transfer thread's multi handle. When
    // either fails, the requests given so far end with the reason, and so
    // does every later one, at once.
    bool startTransfers() EXCLUDES(mutex_) {
        Connections* const connections = this->connections();
        std::deque<std::shared_ptr<Job>> refused;
        HttpResult reason = noLibrary();
        {
            const MutexLock lock(mutex_);
            if (connections) multi_ = connections->curl.multi_init();
            if (multi_) return true;
            if (connections)
                reason = transportError(urlerror::kUnknown, "cannot create a transfer");
            unusable_ = reason;
            refused.swap(incoming_);
        }
        for (const auto& job : refused)
            finish(*job, reason);
        return false;
    }

    // Completes a job (nothing: it was cancelled) and counts it out.
    void finish(Job& job, std::optional<HttpResult> result) EXCLUDES(mutex_) {
        if (result) job.complete(std::move(*result));
        const MutexLock lock(mutex_);
        --asyncPending_;
        idle_.notifyAll();
    }

    std::once_flag connectionsOnce_;
    std::unique_ptr<Connections> connections_;
    // Never held while a caller's code runs; held while handing a multi
    // handle back to the idle ones (their lock comes after this one).
    mutable Mutex mutex_;
    CondVar idle_;
    std::deque<std::shared_ptr<Job>> incoming_ GUARDED_BY(mutex_);
    std::size_t asyncPending_ GUARDED_BY(mutex_) = 0;
    // The multi handles of blocking requests running.
    std::vector<CURLM*> blocking_ GUARDED_BY(mutex_);
    std::atomic<bool> stopping_{false};  // set under mutex_; read without it too
    // Why asynchronous requests cannot be made, once the transfer thread
    // found out.
    std::optional<HttpResult> unusable_ GUARDED_BY(mutex_);
    // The transfer thread's: set under mutex_ by that thread as it starts,
    // cleared under it as the thread ends, read by the thread without it.
    CURLM* multi_ = nullptr;
    std::thread thread_ GUARDED_BY(mutex_);
    std::atomic<std::thread::id> transferThread_{};
};

void CurlHttpClient::Job::cancel() {
    const auto liveEngine = engine.lock();
    // On the transfer thread no handler of this job can be running but the
    // one cancelling, which holds the lock already.
    if (liveEngine && liveEngine->onTransferThread()) {
        guard.cancelled = true;
        return;
    }
    {
        const MutexLock lock(guard.mutex);
        guard.cancelled = true;
    }
    if (liveEngine) liveEngine->wake();
}

CurlHttpClient::CurlHttpClient() : engine_(std::make_shared<Engine>()) {}

CurlHttpClient::~CurlHttpClient() {
    engine_->stop();
}

HttpRequestHandle CurlHttpClient::send(HttpRequest request, Completion completion) {
    auto job = std::make_shared<Job>();
    job->engine = engine_;
    job->request = std::move(request);
    job->completion = std::move(completion);
    engine_->start(job);
    return HttpRequestHandle(job);
}

HttpResult CurlHttpClient::sendSynchronous(const HttpRequest& request) {
    return engine_->perform(request);
}

HttpRequestHandle CurlHttpClient::stream(HttpRequest request, StreamHandlers handlers) {
    auto job = std::make_shared<Job>();
    job->engine = engine_;
    job->request = std::move(request);
    job->handlers = std::move(handlers);
    job->streaming = true;
    engine_->start(job);
    return HttpRequestHandle(job);
}

void CurlHttpClient::stop() {
    engine_->stop();
}

std::size_t CurlHttpClient::requestsInFlight() const {
    return engine_->inFlight();
}

void CurlHttpClient::waitForAll() {
    engine_->waitForAll();
}

}  // namespace ulvo
