// Renders what the shell shows as cards over a dimmed window: the share
// sheet (the shared items and a button per channel) and alerts; and carries
// out the channel chosen in a share sheet. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

class Alert;
class GtkAlertPresenter;
class ShareSheet;
class WidgetCache;

class CardRenderer {
  public:
    // `requestSync` asks for another sync soon (after a user action).
    CardRenderer(WidgetCache& cache, std::shared_ptr<GtkAlertPresenter> alerts,
                 std::function<void()> requestSync);

    GtkWidget* renderShareSheet(const std::shared_ptr<ShareSheet>& sheet);
    GtkWidget* renderAlert(const std::shared_ptr<Alert>& alert);

    // The user's choice in an open share sheet (absent: cancel): the
    // channel shares the items, then the sheet closes with the outcome; a
    // failed channel is told in an alert.
    void chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                            const std::optional<std::string>& channel);
    // Where the share sheet saves screenshots.
    void setShareFolder(std::filesystem::path folder) { shareFolder_ = std::move(folder); }

  private:
    WidgetCache& cache_;
    std::shared_ptr<GtkAlertPresenter> alerts_;
    std::function<void()> requestSync_;
    std::filesystem::path shareFolder_;
};

}  // namespace ulvo
