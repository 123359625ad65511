// What a page may ask about the device it runs on.
#pragma once

namespace ulvo {

enum class UserInterfaceIdiom { Phone, Pad };

enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

}  // namespace ulvo
