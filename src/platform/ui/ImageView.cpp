/*
 * Keeps the view's image sources exclusive: showing a resource name or a downloaded image clears
 * the other source and the pending URL, and describe renders that state as text.
 */
#include "platform/ui/ImageView.h"

namespace ulvo {

void ImageView::setImageName(std::string name) {
    imageName_ = std::move(name);
    imageURL_.reset();
    imageBytes_.reset();
    pendingURL_.reset();
}

void ImageView::setDownloadedImage(std::string url, std::shared_ptr<const std::string> bytes) {
    imageName_.clear();
    imageURL_ = std::move(url);
    imageBytes_ = std::move(bytes);
    pendingURL_.reset();
}

std::string ImageView::describe() const {
    std::string shown = imageURL_ ? "url:" + *imageURL_ : imageName_;
    if (shown.empty()) shown = "none";
    if (pendingURL_) shown += " (loading " + *pendingURL_ + ")";
    return shown;
}

}  // namespace ulvo
