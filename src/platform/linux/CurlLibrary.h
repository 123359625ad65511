// libcurl, loaded and initialised on first use instead of at process start.
// Loading and relocating it with the thirty-odd libraries it depends on (TLS,
// Kerberos, LDAP, SSH, IDN...) and initialising it cost about as much as the
// rest of the app's launch, while the app makes its first request on a worker
// thread, after the home page has started loading. Thread-safe.
#pragma once

#include <curl/curl.h>

#include <string>

namespace ulvo {

struct CurlLibrary {
    // The loaded, globally initialised library; nullptr when it cannot be
    // loaded, with the reason in `loadError()`. Loads once per process.
    static const CurlLibrary* get();
    static const std::string& loadError();

    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_share_init) share_init;
    decltype(&curl_share_setopt) share_setopt;
    decltype(&curl_share_cleanup) share_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
};

}  // namespace ulvo
