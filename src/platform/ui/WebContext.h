// The web-content process pool: one per application, shared by every web
// view so that pages share cookies, caches and processes. An opaque handle;
// each platform's web views know their own kind.
#pragma once

namespace ulvo {

class WebContext {
  public:
    virtual ~WebContext() = default;
};

}  // namespace ulvo
