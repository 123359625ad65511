// A toolbar that paints nothing itself: only its buttons show (the browser's
// back and forward buttons in the navigation bar).
#pragma once

#include "platform/ui/Toolbar.h"

namespace ulvo {

class TransparentToolbar : public Toolbar {
  public:
    explicit TransparentToolbar(Rect frame = {}) : Toolbar(frame) { applyTranslucentBackground(); }

    void applyTranslucentBackground() {
        setBackgroundColor(Color::clear());
        setOpaque(false);
        setTranslucent(true);
    }
    bool drawsBackground() const override { return false; }
};

}  // namespace ulvo
