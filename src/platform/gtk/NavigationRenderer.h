// Renders navigation stacks: the bar (the menu or back button, the title
// image or title, the right items and any view hung under it, such as the
// load-progress bar) over the stack of pages, the top one shown. Main thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Appearance.h"

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

class NavigationBar;
class NavigationController;
class ViewController;
class ViewRenderer;
class WidgetCache;

class NavigationRenderer {
  public:
    using RenderController = std::function<GtkWidget*(const std::shared_ptr<ViewController>&)>;

    // Pages are rendered by `renderController`; `requestSync` asks for
    // another sync soon (after a user action).
    NavigationRenderer(WidgetCache& cache, ViewRenderer& views, std::function<void()> requestSync,
                       RenderController renderController);

    GtkWidget* render(const std::shared_ptr<NavigationController>& navigation,
                      const Appearance& appearance);

  private:
    GtkWidget* renderPages(const std::shared_ptr<NavigationController>& navigation);
    GtkWidget* renderBar(const std::shared_ptr<NavigationController>& navigation,
                         const Appearance& appearance);
    GtkWidget* renderBackButton(const std::shared_ptr<NavigationController>& navigation);
    GtkWidget* renderTitle(const std::shared_ptr<ViewController>& top,
                           const Appearance& appearance);
    std::vector<GtkWidget*> renderHungViews(const NavigationBar& bar);

    WidgetCache& cache_;
    ViewRenderer& views_;
    std::function<void()> requestSync_;
    RenderController renderController_;
};

}  // namespace ulvo
