// A text label: its text, colour and line count. A plain state object; a
// screen shows what it holds. Main thread only.
#pragma once

#include <string>

#include "platform/ui/Geometry.h"

namespace ulvo {

// A system font: its size in points and whether it is bold.
struct Font {
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return {size, false}; }
    static Font boldSystemFont(double size) { return {size, true}; }
    friend bool operator==(const Font&, const Font&) = default;
};

class Label {
  public:
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }

  private:
    std::string text_;
    Color textColor_{0, 0, 0, 1};
    Font font_;
    int numberOfLines_ = 1;
};

namespace colors {
inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kDarkGray{1.0 / 3, 1.0 / 3, 1.0 / 3, 1};
inline constexpr Color kLightGray{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
}  // namespace colors

}  // namespace ulvo
