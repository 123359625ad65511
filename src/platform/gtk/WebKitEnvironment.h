// The process environment GTK and WebKit need on the machine at hand. On a
// machine without a GPU render node (a server, CI under Xvfb) both draw in
// software: GTK with its cairo renderer, WebKit without DMA-BUF buffers or
// accelerated compositing. Set before GTK starts and before the first web
// process; a variable the user set wins.
#pragma once

namespace ulvo {

// Whether the machine has a GPU render node (/dev/dri/renderD*).
bool hasGpuRendering();

// Sets the variables above when they are needed and not set. Idempotent.
void prepareWebKitEnvironment();

}  // namespace ulvo
