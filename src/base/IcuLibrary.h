// ICU's C interface, loaded on first use instead of at process start.
// Loading and relocating libicuuc and libicui18n (and starting the C++
// runtime parts they bring) cost a fifth of a headless launch, while the
// first date, pattern or charset the app needs comes after the home page
// has started loading. Thread-safe.
#pragma once

#include <unicode/ucnv.h>
#include <unicode/udat.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <string>

namespace ulvo {

struct IcuLibrary {
    // The loaded library; nullptr when it cannot be loaded, with the reason
    // in `loadError()` (also written once to stderr: dates, patterns and
    // charsets then format, match and convert nothing). Loads once per
    // process.
    static const IcuLibrary* get();
    static const std::string& loadError();

    decltype(&u_strFromUTF8WithSub) strFromUTF8WithSub;
    decltype(&u_strToUTF8WithSub) strToUTF8WithSub;
    decltype(&utext_openUTF8) textOpenUTF8;
    decltype(&utext_close) textClose;
    decltype(&ucnv_open) cnvOpen;
    decltype(&ucnv_close) cnvClose;
    decltype(&ucnv_setToUCallBack) cnvSetToUCallBack;
    decltype(&ucnv_setFromUCallBack) cnvSetFromUCallBack;
    UConverterToUCallback cnvToUCallbackStop;
    UConverterFromUCallback cnvFromUCallbackStop;
    decltype(&ucnv_getMaxCharSize) cnvGetMaxCharSize;
    decltype(&ucnv_toUChars) cnvToUChars;
    decltype(&ucnv_convertEx) cnvConvertEx;
    decltype(&ucnv_getInvalidChars) cnvGetInvalidChars;
    decltype(&udat_open) datOpen;
    decltype(&udat_close) datClose;
    decltype(&udat_setLenient) datSetLenient;
    decltype(&udat_format) datFormat;
    decltype(&udat_parse) datParse;
    decltype(&uregex_open) regexOpen;
    decltype(&uregex_clone) regexClone;
    decltype(&uregex_close) regexClose;
    decltype(&uregex_setUText) regexSetUText;
    decltype(&uregex_findNext) regexFindNext;
    decltype(&uregex_groupCount) regexGroupCount;
    decltype(&uregex_start64) regexStart64;
    decltype(&uregex_end64) regexEnd64;

    // UTF-8 to UTF-16, a bad sequence becoming U+FFFD.
    std::u16string toUtf16(std::string_view utf8) const;
    // UTF-16 to UTF-8, a lone surrogate becoming U+FFFD.
    std::string toUtf8(std::u16string_view utf16) const;
};

}  // namespace ulvo
