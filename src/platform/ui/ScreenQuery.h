// Questions about what the screen shows, asked of the page model alone, so
// that the desktop shell and the command layer answer them by one rule:
// which page is in front, what is presented over it, which buttons a page
// shows and which one a name stands for. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace ulvo {

// The controllers presented modally anywhere in the tree under `root`, in
// presentation order (a presented controller's own presentations follow it).
std::vector<std::shared_ptr<ViewController>> presentedControllers(
    const std::shared_ptr<ViewController>& root);

// The top page of the side menu's front stack (or of `root` itself when it
// is a plain stack or page), ignoring what is presented over it.
std::shared_ptr<ViewController> stackTopPage(const std::shared_ptr<ViewController>& root);

// The page a user sees and touches: the newest presented page (a stack's
// top page; share sheets are cards over it, not pages), else stackTopPage.
std::shared_ptr<ViewController> topPage(const std::shared_ptr<ViewController>& root);

// The first web view in `view`'s tree, depth first.
std::shared_ptr<WebView> findWebView(const std::shared_ptr<View>& view);

// The first web view of `page`'s view, once the view is loaded.
std::shared_ptr<WebView> pageWebView(const std::shared_ptr<ViewController>& page);

// Runs `page`'s pull-to-refresh as a full pull would. False when it has none.
bool pullToRefresh(const std::shared_ptr<ViewController>& page);

// A button a page shows: in its bar (left item, then right items) or in its
// view tree (toolbars included), named by its image, else its title.
struct ShownButton {
    std::string name;
    bool enabled = true;
    std::function<void()> tap;
    // Whether `wanted` names this button (its image or its title).
    bool answersTo(const std::string& wanted) const { return image == wanted || title == wanted; }

    std::string image;
    std::string title;
};
std::vector<ShownButton> shownButtons(const std::shared_ptr<ViewController>& page);

}  // namespace ulvo
