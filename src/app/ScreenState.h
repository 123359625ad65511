// What the screen shows, as the one JSON object both drivers answer with:
// the front page, the stack depth, what is presented, the menu, the newest
// alert, the tracking adapters, the audience glue, the favourites and the
// window (the fields are listed in README.md, "Driving the app").
#pragma once

#include <memory>

#include "base/Value.h"
#include "platform/ControlHost.h"

namespace ulvo {

Value screenState(ControlHost& host);

// One page: class, title, buttons, and what its kind adds (web view URL, the
// star, the list, the browser's arrows, the share sheet's items).
Value pageState(const std::shared_ptr<ViewController>& page);

}  // namespace ulvo
