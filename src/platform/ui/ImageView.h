// A view showing one image, scaled to its frame (the sharing overlay's
// screenshot, a page's title logo). Main thread only.
#pragma once

#include <optional>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ulvo {

class ImageView : public View {
  public:
    explicit ImageView(Rect frame = {}, std::optional<Image> image = {})
        : View(frame), image_(std::move(image)) {}

    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image) { image_ = std::move(image); }

  private:
    std::optional<Image> image_;
};

}  // namespace ulvo
