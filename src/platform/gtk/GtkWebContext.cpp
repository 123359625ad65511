#include "platform/gtk/GtkWebContext.h"

#include <webkit/webkit.h>

#include <vector>

#include "platform/gtk/WebKitEnvironment.h"
#include "platform/gtk/WebKitUserAgent.h"

namespace ulvo {

GtkWebContext::GtkWebContext(std::filesystem::path dataDirectory,
                             std::filesystem::path cacheDirectory,
                             std::shared_ptr<GlibMainQueue> mainQueue)
    : dataDirectory_(std::move(dataDirectory)),
      cacheDirectory_(std::move(cacheDirectory)),
      mainQueue_(std::move(mainQueue)) {}

namespace {

// The WebKit objects of contexts that are gone, kept for the process's life.
// A web context lives for the run, like the process pool it stands for; one
// destroyed while its network and web processes wind down crashes WebKitGTK
// 2.50 at a later message. Only a process that runs several sessions (the
// tests) ever has more than one.
std::vector<GObject*>& retiredObjects() {
    static std::vector<GObject*> retired;
    return retired;
}

}  // namespace

GtkWebContext::~GtkWebContext() {
    if (context_) retiredObjects().push_back(G_OBJECT(context_));
    if (session_) retiredObjects().push_back(G_OBJECT(session_));
}

void GtkWebContext::create() {
    if (session_) return;
    prepareWebKitEnvironment();
    if (dataDirectory_.empty() && cacheDirectory_.empty()) {
        session_ = webkit_network_session_new_ephemeral();
    } else {
        session_ = webkit_network_session_new(dataDirectory_.c_str(), cacheDirectory_.c_str());
    }
    // One web process per view keeps a crashing page to itself, as the
    // shared process pool does on the phone.
    context_ = webkit_web_context_new();
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
}

WebKitNetworkSession* GtkWebContext::networkSession() {
    create();
    return session_;
}

WebKitWebContext* GtkWebContext::webContext() {
    create();
    return context_;
}

WebKitSettings* GtkWebContext::makeSettings(const std::string& userAgent) const {
    WebKitSettings* settings = webkit_settings_new();
    if (!userAgent.empty()) {
        webkit_settings_set_user_agent(settings, webKitAcceptableUserAgent(userAgent).c_str());
    }
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (!hasGpuRendering()) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    return settings;
}

}  // namespace ulvo
