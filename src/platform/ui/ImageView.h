// A view showing one image: a rendered image (the sharing overlay's
// screenshot), a named image resource, or an image downloaded from a URL
// (see ImageDownloader). While a download is under way it shows what it
// showed before (a placeholder) and remembers the URL it waits for, so that
// a late answer for an earlier URL never lands in a view that has moved on.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ulvo {

class ImageView : public View {
  public:
    explicit ImageView(Rect frame = {}, std::optional<Image> image = {})
        : View(frame), image_(std::move(image)) {}

    // A rendered image, shown scaled to the frame.
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image) { image_ = std::move(image); }

    // Shows a resource image; forgets any downloaded image and pending URL.
    void setImageName(std::string name);
    // Shows a downloaded image (its URL and bytes); clears the pending URL.
    void setDownloadedImage(std::string url, std::shared_ptr<const std::string> bytes);
    // Marks a download as under way (or, with nullopt, as given up); what is
    // shown stays.
    void setPendingURL(std::optional<std::string> url) { pendingURL_ = std::move(url); }

    // The resource image shown, empty when a downloaded image is shown.
    const std::string& imageName() const { return imageName_; }
    // The URL of the downloaded image shown, if any.
    const std::optional<std::string>& imageURL() const { return imageURL_; }
    const std::shared_ptr<const std::string>& imageBytes() const { return imageBytes_; }
    const std::optional<std::string>& pendingURL() const { return pendingURL_; }

    // What the view shows, for records and logs: the resource name, "url:"
    // and the URL of a downloaded image, followed by " (loading URL)" while a
    // download is under way; "none" for an empty view.
    std::string describe() const;

  private:
    std::optional<Image> image_;
    std::string imageName_;
    std::optional<std::string> imageURL_;
    std::shared_ptr<const std::string> imageBytes_;
    std::optional<std::string> pendingURL_;
};

}  // namespace ulvo
