// The application's one web context on the desktop: a WebKit network session
// (cookies, caches, the network process) and a web context (the web
// processes) shared by every web view, plus the settings they all get. The
// WebKit objects are made on first use, on the main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/WebContext.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace ulvo {

class GlibMainQueue;

class GtkWebContext final : public WebContext {
  public:
    // Data and caches live under `dataDirectory` and `cacheDirectory`;
    // both empty: an ephemeral session (nothing written).
    GtkWebContext(std::filesystem::path dataDirectory, std::filesystem::path cacheDirectory,
                  std::shared_ptr<GlibMainQueue> mainQueue);
    ~GtkWebContext() override;
    GtkWebContext(const GtkWebContext&) = delete;
    GtkWebContext& operator=(const GtkWebContext&) = delete;

    // Main thread only.
    WebKitNetworkSession* networkSession();
    WebKitWebContext* webContext();
    // Settings for a new web view: the shared defaults with `userAgent`
    // (empty: WebKit's own).
    WebKitSettings* makeSettings(const std::string& userAgent) const;

    // The queue to hold while waiting on the engine; null once it is gone.
    std::shared_ptr<GlibMainQueue> mainQueue() const { return mainQueue_.lock(); }

  private:
    void create();

    std::filesystem::path dataDirectory_;
    std::filesystem::path cacheDirectory_;
    // Weak: pages on the queue hold views, which hold this context.
    std::weak_ptr<GlibMainQueue> mainQueue_;
    WebKitNetworkSession* session_ = nullptr;
    WebKitWebContext* context_ = nullptr;
};

}  // namespace ulvo
