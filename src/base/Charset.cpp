/*
 * Answers questions about a named charset through an ICU library loaded at run time. openStrict
 * opens a converter that stops on undefined bytes. kindOf reports whether that converter's maximum
 * character size is one byte. singleByteMap decodes each of the 256 bytes alone into a UTF-16 code
 * unit. Each converter is closed through Closer when its unique_ptr goes out of scope.
 */
#include "base/Charset.h"

#include <unicode/utf16.h>

#include <memory>
#include <string>

#include "base/IcuLibrary.h"

namespace ulvo::charset {

namespace {

struct Closer {
    // Closes the converter through the same loaded library that opened it.
    void operator()(UConverter* converter) const { IcuLibrary::get()->cnvClose(converter); }
};
using Converter = std::unique_ptr<UConverter, Closer>;

// A converter that stops at undefined bytes instead of substituting; null
// when the charset is unknown (or ICU could not be loaded).
Converter openStrict(std::string_view name) {
    const IcuLibrary* const icu = IcuLibrary::get();
    if (!icu) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(icu->cnvOpen(std::string(name).c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    icu->cnvSetToUCallBack(converter.get(), icu->cnvToUCallbackStop, nullptr, nullptr, nullptr,
                           &status);
    // If installing the stop callback fails, the opened converter is still closed by the
    // unique_ptr on return.
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

}  // namespace

Kind kindOf(std::string_view name) {
    const Converter converter = openStrict(name);
    if (!converter) return Kind::Unknown;
    // Unknown covers both a name ICU does not know and a library that could not be loaded.
    return IcuLibrary::get()->cnvGetMaxCharSize(converter.get()) == 1 ? Kind::SingleByte
                                                                      : Kind::MultiByte;
}

std::optional<std::array<int, 256>> singleByteMap(std::string_view name) {
    const Converter converter = openStrict(name);
    if (!converter) return std::nullopt;
    // get() is non-null here, since openStrict returns a converter only when it is.
    const IcuLibrary& icu = *IcuLibrary::get();
    if (icu.cnvGetMaxCharSize(converter.get()) != 1) return std::nullopt;
    std::array<int, 256> map{};
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        UChar out[2];
        UErrorCode status = U_ZERO_ERROR;
        // Each byte is converted on its own, with room for two UTF-16 units.
        const int32_t length = icu.cnvToUChars(converter.get(), out, 2, &in, 1, &status);
        map[static_cast<std::size_t>(byte)] =
            U_SUCCESS(status) && length == 1 && !U16_IS_SURROGATE(out[0]) ? out[0] : -1;
    }
    return map;
}

}  // namespace ulvo::charset
