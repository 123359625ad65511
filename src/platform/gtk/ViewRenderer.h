// Renders the view family of the page model: a view tree laid out by frame,
// buttons, bar items, toolbars, images, progress bars and web views; and the
// pull-to-refresh spinner above a page. Main thread only.
#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

class BarButtonItem;
class Button;
class ImageView;
class ProgressBar;
class Toolbar;
class View;
class WidgetCache;

class ViewRenderer {
  public:
    // `requestSync` asks for another sync soon (after a user action).
    ViewRenderer(WidgetCache& cache, std::function<void()> requestSync);

    // Any view, by its kind.
    GtkWidget* render(const std::shared_ptr<View>& view);
    GtkWidget* renderButton(const std::shared_ptr<Button>& button);
    GtkWidget* renderBarItem(const std::shared_ptr<BarButtonItem>& item);
    GtkWidget* renderImageView(const std::shared_ptr<ImageView>& imageView);
    // `content` under the pull-to-refresh spinner while `refreshing`.
    GtkWidget* withRefreshSpinner(const std::shared_ptr<const void>& model, GtkWidget* content,
                                  bool refreshing);

  private:
    GtkWidget* renderFramedView(const std::shared_ptr<View>& view);
    GtkWidget* renderToolbar(const std::shared_ptr<Toolbar>& toolbar);
    GtkWidget* renderProgress(const std::shared_ptr<ProgressBar>& progress);

    WidgetCache& cache_;
    std::function<void()> requestSync_;
};

}  // namespace ulvo
