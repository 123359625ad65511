#include "base/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <memory>
#include <string>

namespace ulvo::charset {

namespace {

struct Closer {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, Closer>;

// A converter that stops at undefined bytes instead of substituting.
Converter openStrict(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(std::string(name).c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

}  // namespace

Kind kindOf(std::string_view name) {
    const Converter converter = openStrict(name);
    if (!converter) return Kind::Unknown;
    return ucnv_getMaxCharSize(converter.get()) == 1 ? Kind::SingleByte : Kind::MultiByte;
}

std::optional<std::array<int, 256>> singleByteMap(std::string_view name) {
    const Converter converter = openStrict(name);
    if (!converter || ucnv_getMaxCharSize(converter.get()) != 1) return std::nullopt;
    std::array<int, 256> map{};
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        UChar out[2];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter.get(), out, 2, &in, 1, &status);
        map[static_cast<std::size_t>(byte)] =
            U_SUCCESS(status) && length == 1 && !U16_IS_SURROGATE(out[0]) ? out[0] : -1;
    }
    return map;
}

}  // namespace ulvo::charset
