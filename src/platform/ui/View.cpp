/*
 * Keeps parent and child links in step: parents hold children strongly, and children point back
 * weakly.
 */
#include "platform/ui/View.h"

#include <algorithm>

namespace ulvo {

void View::addSubview(const std::shared_ptr<View>& view) {
    // Null and self are ignored, and adding a view that is already a subview moves it to the
    // front.
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->superview_ = weak_from_this();
    subviews_.push_back(view);
}

void View::removeFromSuperview() {
    const auto parent = superview_.lock();
    superview_.reset();
    if (!parent) return;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& sibling) { return sibling.get() == this; }),
                   siblings.end());
}

}  // namespace ulvo
