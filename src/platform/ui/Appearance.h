// The global look of navigation bars and the status bar, set once at launch.
// The screens (headless record, desktop shell) read it.
#pragma once

#include <string>

#include "platform/ui/Geometry.h"

namespace ulvo {

struct TitleTextAttributes {
    Color color;
    Color shadowColor;
    Point shadowOffset;
    std::string fontName;
    double fontSize = 0;
    friend bool operator==(const TitleTextAttributes&, const TitleTextAttributes&) = default;
};

enum class StatusBarStyle { Default, LightContent };

struct Appearance {
    Color navigationBarTint;
    TitleTextAttributes titleText;
    StatusBarStyle statusBarStyle = StatusBarStyle::Default;
    friend bool operator==(const Appearance&, const Appearance&) = default;
};

}  // namespace ulvo
