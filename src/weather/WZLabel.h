// A label whose text, when it may take any number of lines, wraps at the
// label's own width: resizing it moves the wrap width along.
#pragma once

#include "platform/ui/Label.h"

namespace ulvo {

class WZLabel : public Label {
  public:
    void setBounds(Rect bounds) override {
        Label::setBounds(bounds);
        if (numberOfLines() != 0) return;
        setPreferredMaxLayoutWidth(bounds.size.width);
        setNeedsUpdateConstraints();
    }
};

}  // namespace ulvo
