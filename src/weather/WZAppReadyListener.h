// The application delegate's appReady, which a weather page sends each time
// one of its navigations finishes.
#pragma once

namespace ulvo {

class WZAppReadyListener {
  public:
    virtual ~WZAppReadyListener() = default;
    virtual void appReady() = 0;
};

}  // namespace ulvo
