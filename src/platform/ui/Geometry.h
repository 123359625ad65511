// Points, sizes and rectangles in screen points.
#pragma once

namespace ulvo {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;

    // The same value on all three channels.
    static constexpr Color gray(double white, double alpha = 1) {
        return {white, white, white, alpha};
    }
    static constexpr Color clear() { return gray(0, 0); }
    static constexpr Color black() { return gray(0); }
    static constexpr Color white() { return gray(1); }
    // The platform's named greys.
    static constexpr Color darkGray() { return gray(1.0 / 3); }
    static constexpr Color lightGray() { return gray(2.0 / 3); }
};

// A page's size before a window lays it out: a phone screen in points. The
// desktop shell sizes pages to its window.
inline constexpr Size kDefaultScreenSize{375, 667};
// Height of a navigation bar in points.
inline constexpr double kNavigationBarHeight = 44;

}  // namespace ulvo
