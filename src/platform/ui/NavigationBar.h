// The bar at the top of a navigation controller. Pages may hang views under
// it (a load-progress bar). Main thread only.
#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace ulvo {

class NavigationBar : public View {
  public:
    using View::View;

    const std::optional<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color) { barTint_ = color; }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color) { tint_ = color; }

  private:
    std::optional<Color> barTint_;
    std::optional<Color> tint_;
};

}  // namespace ulvo
