#include "platform/linux/CurlHttpClient.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>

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

// Per-transfer state the curl callbacks write into.
struct Transfer {
    const CurlLibrary* curl = nullptr;
    CURL* easy = nullptr;
    HttpResponse response;
    HttpClient::StreamHandlers* streaming = nullptr;
    bool headDelivered = false;
    bool cancelled = false;

    // Hands the status and headers to a streaming caller once.
    bool deliverHead() {
        if (headDelivered || !streaming) return true;
        headDelivered = true;
        curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
        char* url = nullptr;
        curl->easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        if (url) response.url = url;
        if (streaming->onResponse && !streaming->onResponse(response)) {
            cancelled = true;
            return false;
        }
        return true;
    }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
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
    if (!transfer.streaming) {
        transfer.response.body.append(data, length);
        return length;
    }
    if (!transfer.deliverHead()) return 0;
    if (transfer.streaming->onData && !transfer.streaming->onData({data, length})) {
        transfer.cancelled = true;
        return 0;
    }
    return length;
}

}  // namespace

struct CurlHttpClient::Shared {
    const CurlLibrary& curl;
    CURLSH* handle = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    explicit Shared(const CurlLibrary& library) : curl(library) {
        handle = curl.share_init();
        curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl.share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl.share_setopt(handle, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl.share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    }
    ~Shared() {
        for (CURL* easy : idle)
            curl.easy_cleanup(easy);
        curl.share_cleanup(handle);
    }

    // Transfer handles are kept for reuse: making and freeing one per
    // request costs about as much as a loopback round trip.
    std::mutex idleMutex;
    std::vector<CURL*> idle;
    static constexpr std::size_t kMaxIdle = 8;

    CURL* acquire() {
        {
            const std::lock_guard lock(idleMutex);
            if (!idle.empty()) {
                CURL* easy = idle.back();
                idle.pop_back();
                curl.easy_reset(easy);
                return easy;
            }
        }
        return curl.easy_init();
    }
    void release(CURL* easy) {
        {
            const std::lock_guard lock(idleMutex);
            if (idle.size() < kMaxIdle) {
                idle.push_back(easy);
                return;
            }
        }
        curl.easy_cleanup(easy);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

CurlHttpClient::CurlHttpClient() = default;

CurlHttpClient::~CurlHttpClient() {
    waitForAll();
    std::vector<std::thread> workers;
    {
        const std::lock_guard lock(workersMutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // the last owner let go inside a completion
        } else {
            worker.join();
        }
    }
}

void CurlHttpClient::startWorker(std::function<void()> work) {
    const std::lock_guard lock(workersMutex_);
    // Join the threads that have finished since the last request.
    for (const auto id : finished_) {
        const auto it = std::find_if(workers_.begin(), workers_.end(),
                                     [id](const std::thread& t) { return t.get_id() == id; });
        if (it != workers_.end()) {
            it->join();
            workers_.erase(it);
        }
    }
    finished_.clear();
    ++active_;
    workers_.emplace_back([this, work = std::move(work)] {
        work();
        const std::lock_guard done(workersMutex_);
        finished_.push_back(std::this_thread::get_id());
        --active_;
        workersDone_.notify_all();
    });
}

void CurlHttpClient::waitForAll() {
    std::unique_lock lock(workersMutex_);
    workersDone_.wait(lock, [this] {
        // A completion that waits for its own client must not deadlock.
        if (active_ == 1) {
            for (const auto& worker : workers_) {
                if (worker.get_id() == std::this_thread::get_id()) return true;
            }
        }
        return active_ == 0;
    });
}

void CurlHttpClient::send(HttpRequest request, Completion completion) {
    startWorker([this, request = std::move(request), completion = std::move(completion)] {
        completion(perform(request, nullptr));
    });
}

HttpResult CurlHttpClient::sendSynchronous(const HttpRequest& request) {
    return perform(request, nullptr);
}

void CurlHttpClient::stream(HttpRequest request, StreamHandlers handlers) {
    startWorker([this, request = std::move(request), handlers = std::move(handlers)]() mutable {
        HttpResult result = perform(request, &handlers);
        if (handlers.onComplete) handlers.onComplete(std::move(result));
    });
}

CurlHttpClient::Shared* CurlHttpClient::shared() {
    std::call_once(sharedOnce_, [this] {
        if (const CurlLibrary* curl = CurlLibrary::get()) shared_ = std::make_unique<Shared>(*curl);
    });
    return shared_.get();
}

HttpResult CurlHttpClient::perform(const HttpRequest& request, StreamHandlers* streaming) {
    Shared* const shared = this->shared();
    if (!shared) {
        return transportError(urlerror::kUnknown,
                              "no HTTP client library: " + CurlLibrary::loadError());
    }
    const CurlLibrary& curl = shared->curl;
    const auto release = [shared](CURL* handle) { shared->release(handle); };
    const std::unique_ptr<CURL, decltype(release)> easy(shared->acquire(), release);
    if (!easy) return transportError(urlerror::kUnknown, "cannot create a transfer");
    CURL* const e = easy.get();

    std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{&curl});
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* const appended = curl.slist_append(headers.get(), line.c_str());
        if (appended) {
            (void)headers.release();
            headers.reset(appended);
        }
    }
    // curl adds "Expect: 100-continue" to large bodies; the platform does not.
    if (!request.body.empty()) {
        curl_slist* const appended = curl.slist_append(headers.get(), "Expect:");
        (void)headers.release();
        headers.reset(appended);
    }

    Transfer transfer;
    transfer.curl = &curl;
    transfer.easy = e;
    transfer.streaming = streaming;
    char errorText[CURL_ERROR_SIZE] = {};

    curl.easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl.easy_setopt(e, CURLOPT_SHARE, shared->handle);
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
    curl.easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl.easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    const double timeout = request.timeoutSeconds > 0 ? request.timeoutSeconds : 60;
    curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000));
    if (request.method == "GET") {
        curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl.easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty()) {
        curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl.easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    }

    const CURLcode code = curl.easy_perform(e);
    if (code != CURLE_OK) {
        if (transfer.cancelled) return transportError(urlerror::kCancelled, "cancelled");
        long osErrno = 0;
        curl.easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
        std::string message = errorText[0] ? errorText : curl.easy_strerror(code);
        return transportError(mapCurlCode(code, osErrno), std::move(message));
    }
    curl.easy_getinfo(e, CURLINFO_RESPONSE_CODE, &transfer.response.statusCode);
    char* finalUrl = nullptr;
    curl.easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &finalUrl);
    transfer.response.url = finalUrl ? finalUrl : request.url;
    // A streamed response with an empty body still gets its head.
    if (streaming && !transfer.deliverHead()) {
        return transportError(urlerror::kCancelled, "cancelled");
    }
    return std::move(transfer.response);
}

}  // namespace ulvo
