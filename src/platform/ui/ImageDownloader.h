// Downloads images into image views: the view shows a placeholder at once and
// the image once it arrived, through the platform's HTTP client, with an
// in-memory cache of recent images and one request per URL however many
// views wait for it. A view that has since been given another image or URL
// is left alone when a late answer comes. Main thread only (answers come back
// on the main queue).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/ui/ImageView.h"

namespace ulvo {

class ImageDownloader : public std::enable_shared_from_this<ImageDownloader> {
  public:
    static constexpr std::size_t kDefaultCacheBytes = 16 * 1024 * 1024;

    ImageDownloader(std::shared_ptr<HttpClient> http, std::shared_ptr<MainQueue> mainQueue,
                    std::size_t cacheBytes = kDefaultCacheBytes);
    // The downloader of the current platform, made on first use.
    static std::shared_ptr<ImageDownloader> shared(Platform& platform);

    // Shows `placeholder` in the view, then the image at `url` (at once when
    // cached). Only absolute http and https URLs are fetched; for others, and
    // when the download fails, the placeholder stays.
    void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url,
                         const std::string& placeholder);

    // Requests sent so far (cache hits and joined requests send none).
    std::size_t requestsSent() const { return requestsSent_; }
    std::size_t cachedBytes() const { return cachedBytes_; }

  private:
    using Bytes = std::shared_ptr<const std::string>;

    void deliver(const std::string& url, const Bytes& bytes);
    Bytes cached(const std::string& url);
    void remember(const std::string& url, Bytes bytes);

    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<MainQueue> mainQueue_;
    const std::size_t cacheLimit_;
    // Most recently used first.
    std::list<std::pair<std::string, Bytes>> cache_;
    std::unordered_map<std::string, decltype(cache_)::iterator> cacheIndex_;
    std::size_t cachedBytes_ = 0;
    std::unordered_map<std::string, std::vector<std::weak_ptr<ImageView>>> waiting_;
    // The request out for each waited-for URL; a downloader that goes
    // cancels them.
    std::unordered_map<std::string, HttpRequestHandle> requests_;
    std::size_t requestsSent_ = 0;
};

}  // namespace ulvo
