// A text label: its text, colour and line count. A plain state object; a
// screen shows what it holds. Main thread only.
#pragma once

#include <string>

#include "platform/ui/Geometry.h"

namespace ulvo {

// A font: its size in points, whether it is bold, and its name (empty for
// the system font; a screen without the named font takes the nearest).
struct Font {
    double pointSize = 17;
    bool bold = false;
    std::string name;

    static Font systemFont(double size) { return {size, false, {}}; }
    static Font boldSystemFont(double size) { return {size, true, {}}; }
    static Font named(std::string name, double size) { return {size, false, std::move(name)}; }
    friend bool operator==(const Font&, const Font&) = default;
};

class Label {
  public:
    Label() = default;
    virtual ~Label() = default;
    Label(const Label&) = default;
    Label& operator=(const Label&) = default;

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }
    // The text colour while the row or button holding the label is touched.
    const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(Color color) { highlightedTextColor_ = color; }
    // Behind the text; clear by default.
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color) { backgroundColor_ = color; }

    const Rect& bounds() const { return bounds_; }
    virtual void setBounds(Rect bounds) { bounds_ = bounds; }
    // The width a multi-line text wraps at when the layout sizes the label;
    // 0: the layout's own choice.
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width) { preferredMaxLayoutWidth_ = width; }
    // Asks the layout to measure the label again; counted, for a screen to
    // notice.
    void setNeedsUpdateConstraints() { ++constraintUpdates_; }
    int constraintUpdateRequests() const { return constraintUpdates_; }

  private:
    std::string text_;
    Color textColor_{0, 0, 0, 1};
    Font font_;
    int numberOfLines_ = 1;
    Color highlightedTextColor_{0, 0, 0, 1};
    Color backgroundColor_{0, 0, 0, 0};
    Rect bounds_;
    double preferredMaxLayoutWidth_ = 0;
    int constraintUpdates_ = 0;
};

namespace colors {
inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kDarkGray{1.0 / 3, 1.0 / 3, 1.0 / 3, 1};
inline constexpr Color kLightGray{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
inline constexpr Color kClear{0, 0, 0, 0};
}  // namespace colors

}  // namespace ulvo
