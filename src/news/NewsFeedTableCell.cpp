/*
 * Sets up a news row's labels and image frame and supplies its nib, whose factory makes plain
 * NewsFeedTableCell objects. The row height is estimated from character counts and average
 * character widths rather than by measuring the text.
 */
#include "news/NewsFeedTableCell.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"

namespace ulvo {

namespace {

// The nib's layout, in points.
constexpr double kMargin = 8;
constexpr double kImageWidth = 100;
constexpr double kImageHeight = 75;
constexpr double kTitleLineHeight = 20;
constexpr double kTitleCharacterWidth = 8;  // the average of the title font
constexpr double kGap = 4;
constexpr double kDateHeight = 16;
constexpr double kDateCharacterWidth = 8;  // the average of the date font

// Rounded-up division with at least one line: 25 characters at 24 per line give 2 lines, and an
// empty text still takes 1.
std::size_t lineCount(std::size_t characters, std::size_t perLine) {
    return std::max<std::size_t>(1, (characters + perLine - 1) / perLine);
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte "ø" counts
// once.
std::size_t characterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

NewsFeedTableCell::NewsFeedTableCell() {
    titleLabel().setNumberOfLines(0);
    // A narrow row wraps the date rather than cutting it.
    dateLabel().setNumberOfLines(0);
    articleImageView().setFrame({{kMargin, kMargin}, {kImageWidth, kImageHeight}});
}

CellNib NewsFeedTableCell::nib() {
    Log::format("nibName = {}", kNibName);
    return CellNib{kNibName, [] { return std::make_shared<NewsFeedTableCell>(); }};
}

double NewsFeedTableCell::fittingHeight() const {
    // A 320-point row leaves 320 − 24 − 100 = 196 points, which is 24 characters per line.
    const double textWidth =
        std::max(kTitleCharacterWidth, bounds().size.width - 3 * kMargin - kImageWidth);
    const auto perLine = [&](double characterWidth) {
        return std::max<std::size_t>(1, static_cast<std::size_t>(textWidth / characterWidth));
    };
    const std::size_t titleLines =
        lineCount(characterCount(textLabel().text()), perLine(kTitleCharacterWidth));
    const std::size_t dateLines =
        lineCount(characterCount(detailTextLabel().text()), perLine(kDateCharacterWidth));
    const double textHeight = static_cast<double>(titleLines) * kTitleLineHeight + kGap +
                              static_cast<double>(dateLines) * kDateHeight;
    // The taller of image and text wins: one title and one date line give 40 points, under 75, so
    // 91 in all.
    return kMargin + std::max(kImageHeight, textHeight) + kMargin;
}

}  // namespace ulvo
