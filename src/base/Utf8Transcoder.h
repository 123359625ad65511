// Converts text in any charset ICU knows to UTF-8, piece by piece: a
// character split between two pieces comes out whole. A byte sequence the
// charset does not define is an error, not a substitute character.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UConverter;

namespace ulvo {

class Utf8Transcoder {
  public:
    // Nothing when ICU has no converter of this name.
    static std::optional<Utf8Transcoder> open(std::string_view charset);

    // Appends the UTF-8 of the next piece to `out`; false at an undefined
    // byte sequence (see errorOffset), after which nothing more is converted.
    bool convert(std::string_view piece, std::string& out);
    // Ends the text: false when it ends inside a character.
    bool finish(std::string& out);
    // Where the bad bytes start, counted from the first byte converted.
    std::uint64_t errorOffset() const { return errorOffset_; }

  private:
    struct Closer {
        void operator()(UConverter* converter) const;
    };
    using Converter = std::unique_ptr<UConverter, Closer>;
    static constexpr std::size_t kPivotSize = 1024;

    Utf8Transcoder(Converter source, Converter utf8);
    bool run(std::string_view piece, bool flush, std::string& out);

    Converter source_;
    Converter utf8_;
    // ICU's UTF-16 stage between the two converters; kept between pieces.
    // On the heap so that moving the transcoder leaves the pointers valid.
    std::unique_ptr<std::array<char16_t, kPivotSize>> pivot_;
    char16_t* pivotSource_;
    char16_t* pivotTarget_;
    bool started_ = false;
    bool failed_ = false;
    std::uint64_t consumed_ = 0;
    std::uint64_t errorOffset_ = 0;
};

}  // namespace ulvo
