// A text label: its text, colour and line count. A plain state object; a
// screen shows what it holds. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

namespace ulvo {

class Label {
  public:
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }
    // A font by the platform's name ("Helvetica-Bold") and size in points;
    // an empty name is the system font.
    const std::string& fontName() const { return fontName_; }
    double fontSize() const { return fontSize_; }
    void setFont(std::string name, double size) {
        fontName_ = std::move(name);
        fontSize_ = size;
    }
    // Absent: clear.
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> color) { background_ = color; }
    const std::optional<Color>& highlightedTextColor() const { return highlighted_; }
    void setHighlightedTextColor(std::optional<Color> color) { highlighted_ = color; }

  private:
    std::string text_;
    Color textColor_{0, 0, 0, 1};
    int numberOfLines_ = 1;
    std::string fontName_;
    double fontSize_ = 0;
    std::optional<Color> background_;
    std::optional<Color> highlighted_;
};

namespace colors {
inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kDarkGray{1.0 / 3, 1.0 / 3, 1.0 / 3, 1};
inline constexpr Color kLightGray{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
}  // namespace colors

}  // namespace ulvo
