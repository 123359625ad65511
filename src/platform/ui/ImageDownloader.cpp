/*
 * Fetches images for image views with one HTTP request per URL, shared by every view waiting on
 * that URL, and keeps successful bodies in a byte-bounded, least-recently-used cache.
 * setImageWithURL serves cache hits at once. Otherwise it shows the placeholder, marks the view
 * pending and queues it under the URL, sending a request only for the first waiter. The HTTP
 * callback turns the result into bytes or null and posts deliver to the main queue, so the cache
 * and maps are touched only there. A weak self pointer lets a destroyed downloader drop late
 * answers.
 */
#include "platform/ui/ImageDownloader.h"

#include "base/Url.h"

namespace ulvo {

namespace {

bool isFetchable(const std::string& url) {
    const auto parsed = Url::parse(url);
    if (!parsed || !parsed->host() || parsed->host()->empty()) return false;
    const auto& scheme = parsed->scheme();
    return scheme && (*scheme == "http" || *scheme == "https");
}

// Only a 2xx status, a media type starting with "image/" (rfind at position 0) and a non-empty
// body count; anything else is delivered as null bytes.
bool isImageResponse(const HttpResult& result) {
    if (!result.hasValue()) return false;
    const HttpResponse& response = result.value();
    return response.statusCode >= 200 && response.statusCode <= 299 &&
           response.mediaType().rfind("image/", 0) == 0 && !response.body.empty();
}

}  // namespace

ImageDownloader::ImageDownloader(std::shared_ptr<HttpClient> http,
                                 std::shared_ptr<MainQueue> mainQueue, std::size_t cacheBytes)
    : http_(std::move(http)), mainQueue_(std::move(mainQueue)), cacheLimit_(cacheBytes) {}

std::shared_ptr<ImageDownloader> ImageDownloader::shared(Platform& platform) {
    return platform.shared<ImageDownloader>([&platform] {
        return std::make_shared<ImageDownloader>(platform.httpPtr(), platform.mainQueuePtr());
    });
}

void ImageDownloader::setImageWithURL(const std::shared_ptr<ImageView>& view,
                                      const std::string& url, const std::string& placeholder) {
    if (!view) return;
    if (const Bytes bytes = cached(url)) {
        view->setDownloadedImage(url, bytes);
        return;
    }
    view->setImageName(placeholder);
    if (!isFetchable(url)) return;
    view->setPendingURL(url);
    // operator[] creates the list on first use; the first view makes its size 1 and sends the
    // request, a second view for the same URL returns at the next check.
    auto& waiting = waiting_[url];
    waiting.push_back(view);
    if (waiting.size() > 1) return;  // a request for it is already out
    ++requestsSent_;
    HttpRequest request;
    request.url = url;
    std::weak_ptr<ImageDownloader> weakSelf = weak_from_this();
    const auto mainQueue = mainQueue_;
    // The handle is stored under the URL until deliver erases it.
    requests_[url] = http_->send(std::move(request), [weakSelf, mainQueue, url](HttpResult result) {
        Bytes bytes;
        if (isImageResponse(result)) {
            // The body is moved into one immutable shared string that the cache and every waiting
            // view then share.
            bytes = std::make_shared<const std::string>(std::move(result.value().body));
        }
        mainQueue->post([weakSelf, url, bytes] {
            if (const auto self = weakSelf.lock()) self->deliver(url, bytes);
        });
    });
}

void ImageDownloader::deliver(const std::string& url, const Bytes& bytes) {
    requests_.erase(url);
    // The waiters are taken out before any view is touched, so a view asking again for this URL
    // during delivery starts a fresh entry.
    const auto waiting = waiting_.extract(url);
    // Failures are not cached, so a later call for the same URL sends a new request.
    if (bytes) remember(url, bytes);
    if (waiting.empty()) return;
    for (const auto& weakView : waiting.mapped()) {
        const auto view = weakView.lock();
        // Only views still waiting for this very URL take the answer.
        if (!view || view->pendingURL() != url) continue;
        if (bytes) {
            view->setDownloadedImage(url, bytes);
        } else {
            // On failure the view keeps its placeholder and loses its loading marker.
            view->setPendingURL(std::nullopt);
        }
    }
}

ImageDownloader::Bytes ImageDownloader::cached(const std::string& url) {
    const auto it = cacheIndex_.find(url);
    if (it == cacheIndex_.end()) return nullptr;
    // A hit is spliced to the front, making it the most recently used.
    cache_.splice(cache_.begin(), cache_, it->second);
    return it->second->second;
}

void ImageDownloader::remember(const std::string& url, Bytes bytes) {
    // An image larger than the whole limit is never cached, and an already cached URL keeps its
    // entry.
    if (bytes->size() > cacheLimit_ || cacheIndex_.count(url)) return;
    cachedBytes_ += bytes->size();
    cache_.emplace_front(url, std::move(bytes));
    cacheIndex_.emplace(url, cache_.begin());
    // Evicts from the back, least recently used first: with a 16 MiB limit holding 10 MiB, adding
    // 8 MiB gives 18 MiB, and old entries go until the total is at most 16 MiB.
    while (cachedBytes_ > cacheLimit_) {
        cachedBytes_ -= cache_.back().second->size();
        cacheIndex_.erase(cache_.back().first);
        cache_.pop_back();
    }
}

}  // namespace ulvo
