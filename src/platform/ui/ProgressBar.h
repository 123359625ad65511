// A thin bar showing how far something has got (a page load). Main thread
// only.
#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace ulvo {

class ProgressBar : public View {
  public:
    using View::View;

    // 0..1.
    double progress() const { return progress_; }
    void setProgress(double progress) { progress_ = progress; }
    const std::optional<Color>& progressTintColor() const { return tint_; }
    void setProgressTintColor(std::optional<Color> color) { tint_ = color; }

  private:
    double progress_ = 0;
    std::optional<Color> tint_;
};

}  // namespace ulvo
