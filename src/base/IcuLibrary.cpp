/*
 * Loads ICU's common and i18n libraries at run time, binds the function pointers in IcuLibrary to
 * their version-suffixed symbols and keeps the result in a process-wide static. get() hands out
 * the bound table only when every bind succeeded. The UTF-8 and UTF-16 helpers size their output
 * for the worst case, substitute U+FFFD for bad input and return empty text on failure.
 */
#include "base/IcuLibrary.h"

#include <unicode/uvernum.h>

#include <cstdio>

#include "base/DynamicLibrary.h"

namespace ulvo {

namespace {

// ICU's ABI names and its symbols carry its major version ("ucnv_open_72"):
// the headers rename every function to it, so the name of a function here is
// its renamed spelling, as text.
#define ULVO_ICU_NAME_TEXT(name) #name
// The two levels let the headers' renaming macro expand first, so the text is the versioned name
// and not the plain one.
#define ULVO_ICU_NAME(function) ULVO_ICU_NAME_TEXT(function)
// Takes the ABI number from the ICU headers the program was built with, so the library loaded
// matches the renamed symbols.
constexpr const char* kCommonSoname = "libicuuc.so." U_ICU_VERSION_SHORT;
constexpr const char* kI18nSoname = "libicui18n.so." U_ICU_VERSION_SHORT;

// The bound table, whether every bind succeeded and the first failure's reason.
struct Loaded {
    IcuLibrary library{};
    bool usable = false;
    std::string error;
};

// Loads common before i18n; a failure to open either leaves usable false, with the loader's reason
// in error.
Loaded load() {
    Loaded loaded;
    std::string& error = loaded.error;
    // Never closed: converters, formatters and patterns live as long as
    // their owners, some until the process ends.
    const auto common = DynamicLibrary::open(kCommonSoname, error);
    if (!common) return loaded;
    const auto i18n = DynamicLibrary::open(kI18nSoname, error);
    if (!i18n) return loaded;
    IcuLibrary& icu = loaded.library;
#define ULVO_BIND(library, function, target) \
    library->bind(ULVO_ICU_NAME(function), icu.target, error)
    // The && chain stops at the first symbol that is missing, so error holds that one reason and
    // the later pointers stay unbound.
    loaded.usable =
        ULVO_BIND(common, u_strFromUTF8WithSub, strFromUTF8WithSub) &&
        ULVO_BIND(common, u_strToUTF8WithSub, strToUTF8WithSub) &&
        ULVO_BIND(common, utext_openUTF8, textOpenUTF8) &&
        ULVO_BIND(common, utext_close, textClose) && ULVO_BIND(common, ucnv_open, cnvOpen) &&
        ULVO_BIND(common, ucnv_close, cnvClose) &&
        ULVO_BIND(common, ucnv_setToUCallBack, cnvSetToUCallBack) &&
        ULVO_BIND(common, ucnv_setFromUCallBack, cnvSetFromUCallBack) &&
        ULVO_BIND(common, UCNV_TO_U_CALLBACK_STOP, cnvToUCallbackStop) &&
        ULVO_BIND(common, UCNV_FROM_U_CALLBACK_STOP, cnvFromUCallbackStop) &&
        ULVO_BIND(common, ucnv_getMaxCharSize, cnvGetMaxCharSize) &&
        ULVO_BIND(common, ucnv_toUChars, cnvToUChars) &&
        ULVO_BIND(common, ucnv_convertEx, cnvConvertEx) &&
        ULVO_BIND(common, ucnv_getInvalidChars, cnvGetInvalidChars) &&
        ULVO_BIND(i18n, udat_open, datOpen) && ULVO_BIND(i18n, udat_close, datClose) &&
        ULVO_BIND(i18n, udat_setLenient, datSetLenient) &&
        ULVO_BIND(i18n, udat_format, datFormat) && ULVO_BIND(i18n, udat_parse, datParse) &&
        ULVO_BIND(i18n, uregex_open, regexOpen) && ULVO_BIND(i18n, uregex_clone, regexClone) &&
        ULVO_BIND(i18n, uregex_close, regexClose) &&
        ULVO_BIND(i18n, uregex_setUText, regexSetUText) &&
        ULVO_BIND(i18n, uregex_findNext, regexFindNext) &&
        ULVO_BIND(i18n, uregex_groupCount, regexGroupCount) &&
        ULVO_BIND(i18n, uregex_start64, regexStart64) && ULVO_BIND(i18n, uregex_end64, regexEnd64);
#undef ULVO_BIND
    return loaded;
}

const Loaded& loaded() {
    // A function-local static is initialised once, even when several threads call it, so loading
    // and the message to stderr happen only on the first call.
    static const Loaded instance = [] {
        Loaded result = load();
        // Below the platform's log: the reason goes to stderr, once.
        if (!result.usable) {
            std::fprintf(stderr, "cannot load ICU (dates, patterns and charsets): %s\n",
                         result.error.c_str());
        }
        return result;
    }();
    return instance;
}

}  // namespace

// Returns null when any library or symbol failed, which callers such as DateFormatter take as "no
// ICU".
const IcuLibrary* IcuLibrary::get() {
    const Loaded& library = loaded();
    return library.usable ? &library.library : nullptr;
}

const std::string& IcuLibrary::loadError() {
    return loaded().error;
}

std::u16string IcuLibrary::toUtf16(std::string_view utf8) const {
    // A UTF-8 byte never yields more than one UTF-16 unit, so this size can never overflow.
    std::u16string out(utf8.size(), u'\0');  // never more units than bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                       &status);
    // On failure the result is empty rather than partly converted; invalid bytes do not fail, they
    // become U+FFFD.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string IcuLibrary::toUtf8(std::u16string_view utf16) const {
    // A surrogate pair is two units that make four bytes, so no unit needs more than three bytes.
    std::string out(utf16.size() * 3, '\0');  // at most three bytes a unit
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(utf16.data()),
                     static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    // As in toUtf16, failure gives an empty string, and only the bytes actually written are kept.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

}  // namespace ulvo
