#include "platform/linux/CurlLibrary.h"

#include <openssl/crypto.h>
#include <openssl/opensslv.h>

#include "base/DynamicLibrary.h"
#include "platform/Log.h"

// libcurl's dependencies librtmp and libldap load GnuTLS, which starts
// itself up when loaded (some 800 KB of pages touched) unless the program
// defines this hook, GnuTLS's documented way out (GNUTLS_SKIP_GLOBAL_INIT).
// Transfers here are HTTP(S) over OpenSSL, so nothing here uses GnuTLS;
// its users call gnutls_global_init themselves, which still starts it.
// Exported from the executables by the platform library's link options.
extern "C" int _gnutls_global_init_skip() {
    return 1;
}

namespace ulvo {

namespace {

// The library's ABI name, unchanged since libcurl 7.16.
constexpr const char* kSoname = "libcurl.so.4";

struct Loaded {
    CurlLibrary library{};
    bool usable = false;
    std::string error;
};

// libcrypto's ABI name for OpenSSL 3, the one libcurl links.
constexpr const char* kCryptoSoname = "libcrypto.so.3";
static_assert(OPENSSL_VERSION_MAJOR == 3,
              "libcrypto's ABI name changes with OpenSSL's major version");

void startCryptoWithoutErrorStrings() {
    std::string ignored;
    const auto crypto = DynamicLibrary::open(kCryptoSoname, ignored);
    decltype(&OPENSSL_init_crypto) initCrypto = nullptr;
    if (crypto && crypto->bind("OPENSSL_init_crypto", initCrypto, ignored)) {
        initCrypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
    }
}

Loaded load() {
    Loaded loaded;
    // OpenSSL's crypto error strings (some 450 KB of pages touched) are not
    // loaded: libcurl's messages for TLS failures come from its own text,
    // X.509 verification and the SSL routines' strings, all still there;
    // only a failure inside the crypto library proper (not met with the
    // system's CA store and no client certificates) shows its code instead
    // of its words. Only OpenSSL's first start-up decides, so this comes
    // before libcurl's. The program does not link OpenSSL: this is the
    // libcrypto libcurl itself loads. Without it libcurl cannot load either,
    // and says so below.
    startCryptoWithoutErrorStrings();
    std::string& error = loaded.error;
    // Never closed: transfer and share handles live until the process ends.
    const auto library = DynamicLibrary::open(kSoname, error);
    if (!library) return loaded;
    CurlLibrary& curl = loaded.library;
    const auto bind = [&library, &error](const char* name, auto& target) {
        return library->bind(name, target, error);
    };
    decltype(&curl_global_init) globalInit = nullptr;
    const bool bound =
        bind("curl_global_init", globalInit) && bind("curl_easy_init", curl.easy_init) &&
        bind("curl_easy_cleanup", curl.easy_cleanup) && bind("curl_easy_reset", curl.easy_reset) &&
        bind("curl_easy_setopt", curl.easy_setopt) &&
        bind("curl_easy_getinfo", curl.easy_getinfo) &&
        bind("curl_easy_strerror", curl.easy_strerror) &&
        bind("curl_share_init", curl.share_init) && bind("curl_share_setopt", curl.share_setopt) &&
        bind("curl_share_cleanup", curl.share_cleanup) &&
        bind("curl_slist_append", curl.slist_append) &&
        bind("curl_slist_free_all", curl.slist_free_all) &&
        bind("curl_multi_init", curl.multi_init) &&
        bind("curl_multi_cleanup", curl.multi_cleanup) &&
        bind("curl_multi_add_handle", curl.multi_add_handle) &&
        bind("curl_multi_remove_handle", curl.multi_remove_handle) &&
        bind("curl_multi_perform", curl.multi_perform) &&
        bind("curl_multi_poll", curl.multi_poll) && bind("curl_multi_wakeup", curl.multi_wakeup) &&
        bind("curl_multi_info_read", curl.multi_info_read);
    if (!bound) return loaded;
    if (const CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        error = std::string("cannot initialise libcurl: ") + curl.easy_strerror(code);
        return loaded;
    }
    loaded.usable = true;
    return loaded;
}

const Loaded& loaded() {
    static const Loaded instance = [] {
        Loaded result = load();
        if (!result.usable) Log::format("HTTP: {}", result.error);
        return result;
    }();
    return instance;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
    const Loaded& library = loaded();
    return library.usable ? &library.library : nullptr;
}

const std::string& CurlLibrary::loadError() {
    return loaded().error;
}

}  // namespace ulvo
