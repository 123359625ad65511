/*
 * Streams bytes of a named charset into UTF-8 using two ICU converters joined by a UTF-16 pivot
 * buffer that persists across calls. open() sets both converters to stop at the first undefined
 * sequence. convert() and finish() both go through run(), which drains output in 4096-byte rounds.
 * After a failure, every later call returns false at once and the error position stays fixed.
 */
#include "base/Utf8Transcoder.h"

#include "base/IcuLibrary.h"

namespace ulvo {

void Utf8Transcoder::Closer::operator()(UConverter* converter) const {
    // A converter was opened, so ICU is loaded.
    IcuLibrary::get()->cnvClose(converter);
}

std::optional<Utf8Transcoder> Utf8Transcoder::open(std::string_view charset) {
    const IcuLibrary* const icu = IcuLibrary::get();
    if (!icu) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    Converter source(icu->cnvOpen(std::string(charset).c_str(), &status));
    if (U_FAILURE(status)) return std::nullopt;
    // The stop callbacks make ICU report bad input as an error instead of writing a substitute
    // character.
    icu->cnvSetToUCallBack(source.get(), icu->cnvToUCallbackStop, nullptr, nullptr, nullptr,
                           &status);
    Converter utf8(icu->cnvOpen("UTF-8", &status));
    if (U_FAILURE(status)) return std::nullopt;
    icu->cnvSetFromUCallBack(utf8.get(), icu->cnvFromUCallbackStop, nullptr, nullptr, nullptr,
                             &status);
    if (U_FAILURE(status)) return std::nullopt;
    return Utf8Transcoder(std::move(source), std::move(utf8));
}

Utf8Transcoder::Utf8Transcoder(Converter source, Converter utf8)
    : source_(std::move(source)),
      utf8_(std::move(utf8)),
      pivot_(std::make_unique<std::array<char16_t, kPivotSize>>()),
      pivotSource_(pivot_->data()),
      pivotTarget_(pivot_->data()) {}

bool Utf8Transcoder::convert(std::string_view piece, std::string& out) {
    return run(piece, false, out);
}

bool Utf8Transcoder::finish(std::string& out) {
    return run({}, true, out);
}

bool Utf8Transcoder::run(std::string_view piece, bool flush, std::string& out) {
    if (failed_) return false;
    const IcuLibrary& icu = *IcuLibrary::get();
    // ICU refuses a null source even when it is empty.
    static constexpr char kNothing = 0;
    const char* const start = piece.empty() ? &kNothing : piece.data();
    const char* source = start;
    const char* const sourceLimit = start + piece.size();
    char buffer[4096];
    for (;;) {
        char* target = buffer;
        UErrorCode status = U_ZERO_ERROR;
        icu.cnvConvertEx(utf8_.get(), source_.get(), &target, buffer + sizeof buffer, &source,
                         sourceLimit, pivot_->data(), &pivotSource_, &pivotTarget_,
                         pivot_->data() + kPivotSize, !started_, flush, &status);
        started_ = true;
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        // A full buffer means more output is pending, so the loop converts again from where source
        // stopped.
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) {
            char invalid[32];
            int8_t length = sizeof invalid;
            UErrorCode ignored = U_ZERO_ERROR;
            icu.cnvGetInvalidChars(source_.get(), invalid, &length, &ignored);
            const auto read = static_cast<std::uint64_t>(source - start);
            const auto bad = static_cast<std::uint64_t>(U_SUCCESS(ignored) ? length : 0);
            // Counted from the first byte ever converted: with 100 bytes consumed before, 7 read
            // from this piece and 2 invalid bytes, errorOffset_ is 105. Bad bytes that began in an
            // earlier piece can make bad exceed read, and then the in-piece part is clamped to 0.
            errorOffset_ = consumed_ + (read >= bad ? read - bad : 0);
            failed_ = true;
            return false;
        }
        break;
    }
    consumed_ += piece.size();
    return true;
}

}  // namespace ulvo
