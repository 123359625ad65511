// An image as the logic sees it: a size in points at a scale, and where it
// came from (a resource name or a snapshot). Pixels, when a platform has
// them, stay with the platform.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ulvo {

struct Image {
    std::string name;  // resource name, or a description of a snapshot
    Size size;
    double scale = 1;
    // Encoded pixels (PNG) where the platform renders; empty headless.
    std::shared_ptr<const std::string> png;
};

}  // namespace ulvo
