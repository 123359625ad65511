// The widgets the screen renderer keeps, one per (model object, role). The
// page model has no change notifications, so every sync walks the whole
// tree; a widget kept per model object lets a sync that finds nothing
// changed change nothing on screen. A sync marks each widget it uses; the
// ones left unmarked belong to objects that left the tree and are dropped.
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>

typedef struct _GtkWidget GtkWidget;

namespace ulvo {

// What a widget shows of its model object: one object is shown by several
// widgets (a navigation stack by its box, its page stack, its bar, the bar's
// sides, ...).
enum class WidgetRole {
    Main,
    LeftPanel,
    RightPanel,
    Scrim,
    Stack,
    Bar,
    BarBox,
    BarStart,
    BarEnd,
    Back,
    Title,
    Page,
    Spinner,
    Table,
    TableContent,
    TableOverlay,
    Cell,
    CellContent,
    CellTexts,
    CellTitle,
    CellDetail,
    CellEdit,
    CellBackground,
    CellImage,
    RefreshBox,
    Presented,
    Card,
};

class WidgetCache {
  public:
    WidgetCache() = default;
    ~WidgetCache();
    WidgetCache(const WidgetCache&) = delete;
    WidgetCache& operator=(const WidgetCache&) = delete;

    // The widget for (object, role), made by `make` when missing, and
    // marked as used by this sync. `model` owns `object`: held while the
    // widget is, so that its address is not reused for another object.
    // `created` (when given) tells whether the widget was made now.
    GtkWidget* widgetFor(const std::shared_ptr<const void>& model, const void* object,
                         WidgetRole role, const std::function<GtkWidget*()>& make,
                         bool* created = nullptr);
    // The widget for (object, role) if there is one; does not mark it.
    GtkWidget* find(const void* object, WidgetRole role) const;

    // Before a sync: nothing is used yet.
    void beginSync();
    // After a sync: drops the widgets it did not use.
    void dropUnused();
    // Drops every widget.
    void clear();

  private:
    struct Key {
        const void* object;
        WidgetRole role;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<const void*>{}(key.object) * 31 + static_cast<std::size_t>(key.role);
        }
    };
    struct Entry {
        GtkWidget* widget = nullptr;
        std::shared_ptr<const void> model;
        bool used = false;
    };

    std::unordered_map<Key, Entry, KeyHash> entries_;
};

}  // namespace ulvo
