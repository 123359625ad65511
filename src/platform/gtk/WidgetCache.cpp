/*
 * Each entry holds a sunk reference to its widget and a shared_ptr to its model. A sync is
 * beginSync, then widgetFor for each shown object, then dropUnused; dropUnused and clear detach
 * each widget they drop before releasing the cache's reference.
 */
#include "platform/gtk/WidgetCache.h"

#include <gtk/gtk.h>

#include "platform/gtk/FrameBox.h"

namespace ulvo {

WidgetCache::~WidgetCache() {
    clear();
}

GtkWidget* WidgetCache::widgetFor(const std::shared_ptr<const void>& model, const void* object,
                                  WidgetRole role, const std::function<GtkWidget*()>& make,
                                  bool* created) {
    // operator[] inserts an empty entry when the key is missing, so one lookup serves both the
    // found and the new case.
    auto& entry = entries_[Key{object, role}];
    if (created) *created = entry.widget == nullptr;
    if (!entry.widget) {
        entry.widget = make();
        // Sinking the floating reference makes the cache an owner; the widget outlives its removal
        // from a parent until the cache drops it.
        g_object_ref_sink(entry.widget);
        entry.model = model;
    }
    entry.used = true;
    return entry.widget;
}

GtkWidget* WidgetCache::find(const void* object, WidgetRole role) const {
    const auto found = entries_.find(Key{object, role});
    return found == entries_.end() ? nullptr : found->second.widget;
}

void WidgetCache::beginSync() {
    for (auto& [key, entry] : entries_)
        entry.used = false;
}

void WidgetCache::dropUnused() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        detachWidget(it->second.widget);
        g_object_unref(it->second.widget);
        it = entries_.erase(it);
    }
}

void WidgetCache::clear() {
    for (auto& [key, entry] : entries_) {
        detachWidget(entry.widget);
        g_object_unref(entry.widget);
    }
    entries_.clear();
}

}  // namespace ulvo
