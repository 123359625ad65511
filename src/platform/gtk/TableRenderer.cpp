/*
 * Turns a TableView model into GTK widgets, reusing widgets that WidgetCache keeps per model
 * object and role and updating them on every sync. render wraps a frame box of rows in a scrolled
 * window inside an overlay, brings the table's frame, offset and content height in step with that
 * window, then places only the visible rows at tops computed from the row heights. Each row is a
 * cell overlay with a background picture, an optional thumbnail, title and detail labels and,
 * while editing, move and delete buttons. Scrolling, clicks, pulling past the top and the edit
 * buttons or keys change the model and call requestSync_, so the next sync redraws. Because cell
 * widgets move between rows, every handler reads the RowTarget stored on the cell overlay at its
 * last render instead of an index path captured when it was made.
 */
#include "platform/gtk/TableRenderer.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/gtk/FrameBox.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/Signals.h"
#include "platform/gtk/ViewRenderer.h"
#include "platform/gtk/WidgetCache.h"
#include "platform/gtk/WidgetTree.h"
#include "platform/ui/ImageView.h"

namespace ulvo {

namespace {

// The width rows are laid out in; they span whatever width the list has.
constexpr double kRowsModelWidth = 100;

// The row a cell widget shows now: reused cells move between rows.
struct RowTarget {
    // Weak, so a cell widget never keeps its table alive; once the table is gone the handlers do
    // nothing.
    std::weak_ptr<TableView> table;
    IndexPath indexPath;
};

// Key of the RowTarget stored on each cell overlay; it is replaced on every render of that cell.
constexpr const char* kRowTargetKey = "ulvo-row";

// Null for a widget that renderCellOverlay never tagged.
const RowTarget* rowTargetOf(GtkWidget* row) {
    return static_cast<const RowTarget*>(g_object_get_data(G_OBJECT(row), kRowTargetKey));
}

// Row tops, section by section, below the table's top inset.
std::map<IndexPath, double> rowTops(const TableView& table) {
    std::map<IndexPath, double> tops;
    // Sections stack with no gap between them. Example: top inset 10, section 0 rows of heights 44
    // and 60, section 1 one row: tops are (0,0)=10, (0,1)=54, (1,0)=114.
    double y = table.contentInset().top;
    for (int section = 0; section < table.numberOfSections(); ++section) {
        for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
            tops[{section, row}] = y;
            y += table.heightOfRow({section, row});
        }
    }
    return tops;
}

}  // namespace

// The cache and view renderer are held by reference and must outlive this renderer.
TableRenderer::TableRenderer(WidgetCache& cache, ViewRenderer& views,
                             std::function<void()> requestSync)
    : cache_(cache), views_(views), requestSync_(std::move(requestSync)) {}

// Content is fetched before the scrolled window because the window's factory takes it as its
// child; fitToWindow runs before the visible rows are asked for, so the table's frame and offset
// are already those of the window.
GtkWidget* TableRenderer::render(const std::shared_ptr<TableView>& table) {
    GtkWidget* overlay =
        cache_.widgetFor(table, table.get(), WidgetRole::TableOverlay, newFillingOverlay);
    GtkWidget* content = cache_.widgetFor(table, table.get(), WidgetRole::TableContent, [] {
        // Rows span the list's width whatever it is: they ask for none of
        // their own, so the list follows its panel rather than its rows.
        GtkWidget* rows = frameBoxNew();
        gtk_widget_set_valign(rows, GTK_ALIGN_START);
        return rows;
    });
    GtkWidget* scrolled = renderScrolledWindow(table, content);
    fitToWindow(*table, scrolled, content);

    // Tops are computed for every row, not only the visible ones, so each visible row's top
    // accounts for all rows above it.
    auto tops = rowTops(*table);
    std::vector<std::pair<GtkWidget*, Rect>> rows;
    for (const auto& indexPath : table->indexPathsForVisibleRows()) {
        const auto cell = table->cellForRowAtIndexPath(indexPath);
        // A row without a cell is left out and leaves a gap of its height.
        if (!cell) continue;
        const double rowHeight = table->heightOfRow(indexPath);
        rows.emplace_back(renderCell(table, cell, indexPath),
                          Rect{{0, tops[indexPath]}, {kRowsModelWidth, rowHeight}});
    }
    // Only visible rows are children; rows scrolled out of view are removed from the frame box.
    frameBoxSetChildren(content, rows);
    const bool refreshing = table->refreshControl() && table->refreshControl()->isRefreshing();
    // The spinner wrapper is the overlay's main child, with nothing laid over it.
    setOverlayChildren(overlay, views_.withRefreshSpinner(table, scrolled, refreshing), {});
    return overlay;
}

GtkWidget* TableRenderer::renderScrolledWindow(const std::shared_ptr<TableView>& table,
                                               GtkWidget* content) {
    // Captured weakly so the signal closures, which live as long as the widget, do not keep the
    // table alive.
    const std::weak_ptr<TableView> weak = table;
    // The factory runs only when the cache has no Table widget yet, so each signal is connected
    // once per scrolled window.
    return cache_.widgetFor(table, table.get(), WidgetRole::Table, [this, weak, content] {
        GtkWidget* widget = gtk_scrolled_window_new();
        // No horizontal scrolling; a vertical scrollbar appears only when the rows overflow.
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER,
                                       GTK_POLICY_AUTOMATIC);
        gtk_widget_set_hexpand(widget, TRUE);
        gtk_widget_set_vexpand(widget, TRUE);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(widget), content);
        GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget));
        connectSignal<void()>(vertical, "value-changed", [this, weak, vertical] {
            const auto self = weak.lock();
            if (!self) return;
            const double value = gtk_adjustment_get_value(vertical);
            // fitToWindow also sets the adjustment from the model, which fires this signal; the
            // 0.5 threshold keeps that echo from writing back. Example: adjustment 120.3, model
            // 120 gives 0.3, nothing happens.
            if (std::abs(value - self->contentOffset()) >= 0.5) {
                self->setContentOffset(value);
                requestSync_();
            }
        });
        // Bounds or page size changed (new content height or window size): sync so the offset and
        // visible rows follow.
        connectSignal<void()>(vertical, "changed", [this] { requestSync_(); });
        // A new width may change the frame and visible rows, so another sync is requested.
        connectSignal<void(GParamSpec*)>(widget, "notify::width",
                                         [this](GParamSpec*) { requestSync_(); });
        // Pulling past the top starts the list's refresh.
        connectSignal<void(GtkPositionType)>(
            widget, "edge-overshot", [this, weak](GtkPositionType position) {
                const auto self = weak.lock();
                // Overshoot at the bottom or sides is ignored, as is a table without a refresh
                // control.
                if (position != GTK_POS_TOP || !self || !self->refreshControl()) return;
                // Pulls by exactly the control's trigger height and releases in one step.
                self->refreshControl()->pullAndRelease(self->refreshControl()->triggerHeight());
                requestSync_();
            });
        return widget;
    });
}

void TableRenderer::fitToWindow(TableView& table, GtkWidget* scrolled, GtkWidget* content) {
    // Before the first allocation GTK reports 0, so the table's own frame size is used instead.
    int width = gtk_widget_get_width(scrolled);
    int height = gtk_widget_get_height(scrolled);
    if (width <= 0) width = static_cast<int>(table.frame().size.width);
    if (height <= 0) height = static_cast<int>(table.frame().size.height);
    const EdgeInsets inset = table.contentInset();
    // The model is touched only when the size differs; the origin is then reset to 0,0.
    if (table.frame().size != Size{static_cast<double>(width), static_cast<double>(height)}) {
        table.setFrame({{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
    }
    // Example: insets 8 and 8 with content height 300.4 gives ceil(316.4) = 317 pixels.
    const int contentHeight =
        static_cast<int>(std::ceil(inset.top + table.contentHeight() + inset.bottom));
    // Width -1 leaves the width free; only the height is requested.
    gtk_widget_set_size_request(content, -1, contentHeight);
    frameBoxSetModelSize(content, {kRowsModelWidth, static_cast<double>(contentHeight)});
    setBackgroundColor(scrolled, table.backgroundColor());
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    // When the adjustment's upper bound is still below the model offset (the taller content not
    // yet allocated), the offset is not applied now; the adjustment's "changed" signal later asks
    // for a sync, which tries again.
    if (std::abs(gtk_adjustment_get_value(vertical) - table.contentOffset()) >= 0.5 &&
        gtk_adjustment_get_upper(vertical) >= table.contentOffset()) {
        gtk_adjustment_set_value(vertical, table.contentOffset());
    }
}

GtkWidget* TableRenderer::renderCell(const std::shared_ptr<TableView>& table,
                                     const std::shared_ptr<TableViewCell>& cell,
                                     const IndexPath& indexPath) {
    // Made first: the edit buttons capture this overlay to find their row.
    GtkWidget* overlay = renderCellOverlay(table, cell, indexPath);
    GtkWidget* background = renderCellBackground(cell);
    // The class is set or removed on each render because a reused widget may carry the previous
    // row's state.
    if (cell->isSelected()) {
        gtk_widget_add_css_class(overlay, "ulvo-cell-selected");
    } else {
        gtk_widget_remove_css_class(overlay, "ulvo-cell-selected");
    }
    if (table->separatorStyle() == TableView::SeparatorStyle::SingleLine) {
        // The rule stored under "ulvo-separator" is replaced on each render, with an empty rule
        // when there is no single-line separator.
        applyCss(overlay, "ulvo-separator",
                 "border-bottom: 1px solid " + cssColor(table->separatorColor()) + ";");
    } else {
        applyCss(overlay, "ulvo-separator", "");
    }

    GtkWidget* content = cache_.widgetFor(cell, cell.get(), WidgetRole::CellContent, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_margin_start(widget, 8);
        gtk_widget_set_margin_end(widget, 8);
        return widget;
    });
    GtkWidget* texts = cache_.widgetFor(cell, cell.get(), WidgetRole::CellTexts, [] {
        GtkWidget* widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
        gtk_widget_set_hexpand(widget, TRUE);
        return widget;
    });
    std::vector<GtkWidget*> parts;
    // Rounded to whole pixels, e.g. 43.6 becomes 44, for the thumbnail's default size.
    const int height = static_cast<int>(std::lround(table->heightOfRow(indexPath)));
    if (GtkWidget* thumbnail = renderThumbnail(cell, height)) parts.push_back(thumbnail);
    // Both labels are always in the box; renderCellLabel hides an empty one.
    setBoxChildren(texts, {renderCellLabel(cell, cell->textLabel(), WidgetRole::CellTitle),
                           renderCellLabel(cell, cell->detailTextLabel(), WidgetRole::CellDetail)});
    parts.push_back(texts);
    // All three buttons appear once the row can be deleted or moved; perform ignores a move past
    // either end.
    if (table->isEditing() && (table->canDeleteRow(indexPath) || table->canMoveRow(indexPath))) {
        parts.push_back(renderEditButtons(cell, overlay));
    }
    setBoxChildren(content, parts);
    // The background fills the overlay; the content lies over it.
    setOverlayChildren(overlay, background, {content});
    return overlay;
}

GtkWidget* TableRenderer::renderCellOverlay(const std::shared_ptr<TableView>& table,
                                            const std::shared_ptr<TableViewCell>& cell,
                                            const IndexPath& indexPath) {
    // Set by the cache when its factory ran; handlers are attached only then, so a reused widget
    // never gets them twice.
    bool created = false;
    GtkWidget* overlay = cache_.widgetFor(
        cell, cell.get(), WidgetRole::Cell,
        [] {
            GtkWidget* widget = gtk_overlay_new();
            gtk_widget_add_css_class(widget, "ulvo-cell");
            return widget;
        },
        &created);
    // Replaced with the current table and index path on every render; GLib frees the previous
    // RowTarget on replacement and the last one when the widget is finalized.
    g_object_set_data_full(G_OBJECT(overlay), kRowTargetKey, new RowTarget{table, indexPath},
                           [](gpointer data) { delete static_cast<RowTarget*>(data); });
    if (!created) return overlay;
    GtkGesture* click = gtk_gesture_click_new();
    connectSignal<void(int, double, double)>(click, "released",
                                             [this, overlay](int, double, double) {
                                                 // The target is read at click time, so a reused
                                                 // widget selects the row it shows now.
                                                 const RowTarget* target = rowTargetOf(overlay);
                                                 if (!target) return;
                                                 if (const auto tapped = target->table.lock())
                                                     tapped->selectRowByUser(target->indexPath);
                                                 requestSync_();
                                             });
    gtk_widget_add_controller(overlay, GTK_EVENT_CONTROLLER(click));
    // The content takes the row's own size: measured on its own, wrapped
    // text asks for the height of its narrowest layout and spills over the
    // rows below.
    connectSignal<gboolean(GtkWidget*, GdkRectangle*)>(
        overlay, "get-child-position", [overlay](GtkWidget*, GdkRectangle* allocation) {
            *allocation = {0, 0, gtk_widget_get_width(overlay), gtk_widget_get_height(overlay)};
            // TRUE tells the overlay the position is given: the content gets exactly the row's
            // size.
            return gboolean(TRUE);
        });
    return overlay;
}

GtkWidget* TableRenderer::renderCellBackground(const std::shared_ptr<TableViewCell>& cell) {
    // The selected colour when selected, else the row's image stretched
    // over it.
    GtkWidget* background = cache_.widgetFor(cell, cell.get(), WidgetRole::CellBackground, [] {
        GtkWidget* picture = gtk_picture_new();
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
        gtk_widget_set_hexpand(picture, TRUE);
        gtk_widget_set_vexpand(picture, TRUE);
        return picture;
    });
    const auto& backgroundImage = cell->backgroundImage();
    // The selected colour wins only while the cell is selected and has such a colour.
    const bool showsSelectedColor = cell->isSelected() && cell->selectedBackgroundColor();
    const std::string backgroundName =
        backgroundImage && !showsSelectedColor ? backgroundImage->name : std::string();
    // sourceChanged compares with the last recorded source, so the file is set only when the name
    // changes, not on every sync.
    if (sourceChanged(background, "name:" + backgroundName)) {
        const auto path = imageResourcePath(backgroundName);
        gtk_picture_set_filename(GTK_PICTURE(background), path ? path->c_str() : nullptr);
    }
    // With no colour given, any earlier selected colour is cleared when the row is deselected or
    // reused.
    setBackgroundColor(
        background, showsSelectedColor ? cell->selectedBackgroundColor() : std::optional<Color>());
    return background;
}

GtkWidget* TableRenderer::renderCellLabel(const std::shared_ptr<TableViewCell>& cell,
                                          const Label& model, WidgetRole role) {
    // Keyed by the label model's address with the role telling title from detail, so each label
    // keeps its own widget.
    GtkWidget* label = cache_.widgetFor(cell, &model, role, [] {
        GtkWidget* widget = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(widget), 0);
        return widget;
    });
    setLabelText(label, model.text());
    // numberOfLines 1: one line, no wrap, ellipsized at the end; 0: wrapped, unlimited (-1), never
    // ellipsized; 3: wrapped to at most three lines, then ellipsized.
    gtk_label_set_wrap(GTK_LABEL(label), model.numberOfLines() != 1);
    gtk_label_set_lines(GTK_LABEL(label), model.numberOfLines() > 0 ? model.numberOfLines() : -1);
    gtk_label_set_ellipsize(
        GTK_LABEL(label), model.numberOfLines() == 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    setTextStyle(label, cell->isSelected() ? model.highlightedTextColor() : model.textColor(),
                 model.font());
    // Hidden when empty, so the other label is centred alone in the row.
    gtk_widget_set_visible(label, !model.text().empty());
    return label;
}

GtkWidget* TableRenderer::renderThumbnail(const std::shared_ptr<TableViewCell>& cell,
                                          int rowHeight) {
    const auto& imageView = cell->imageView();
    // No image, no bytes and no name: the row gets no thumbnail and no room for one.
    if (!imageView ||
        (!imageView->image() && !imageView->imageBytes() && imageView->imageName().empty())) {
        return nullptr;
    }
    const Size size = imageView->frame().size;
    // A zero frame side falls back to the row height less 16, at least 16. Example: row 44 gives
    // 28 by 28; row 20 gives max(16, 4) = 16.
    const int width = size.width > 0 ? static_cast<int>(size.width) : std::max(16, rowHeight - 16);
    const int height =
        size.height > 0 ? static_cast<int>(size.height) : std::max(16, rowHeight - 16);
    // A picture asks for its image's own size; the frame around it asks for
    // none, so the placeholder and the loaded image take the same room.
    GtkWidget* frame = cache_.widgetFor(cell, cell.get(), WidgetRole::CellImage, [] {
        GtkWidget* widget = frameBoxNew();
        gtk_widget_add_css_class(widget, "ulvo-thumbnail");
        gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
        gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
        return widget;
    });
    gtk_widget_set_size_request(frame, width, height);
    const Size frameSize{static_cast<double>(width), static_cast<double>(height)};
    frameBoxSetModelSize(frame, frameSize);
    // The image view fills the whole frame from its origin.
    frameBoxSetChildren(frame, {{views_.renderImageView(imageView), Rect{{0, 0}, frameSize}}});
    return frame;
}

GtkWidget* TableRenderer::renderEditButtons(const std::shared_ptr<TableViewCell>& cell,
                                            GtkWidget* row) {
    // Built once per cell widget; the buttons capture the row overlay, and perform reads its
    // current RowTarget, so a reused cell acts on the row it shows now.
    return cache_.widgetFor(cell, cell.get(), WidgetRole::CellEdit, [this, row] {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
        gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
        const auto button = [this, box, row](const char* icon, const char* name, const char* title,
                                             RowAction action) {
            GtkWidget* made = gtk_button_new_from_icon_name(icon);
            gtk_widget_set_name(made, name);
            setControlName(made, title);
            connectSignal<void()>(made, "clicked", [this, row, action] { perform(action, row); });
            gtk_box_append(GTK_BOX(box), made);
        };
        button("go-up-symbolic", "move-up", "Flytt opp", RowAction::MoveUp);
        button("go-down-symbolic", "move-down", "Flytt ned", RowAction::MoveDown);
        button("user-trash-symbolic", "delete", "Slett", RowAction::Delete);
        // The keyboard's way, with the focus on one of the row's buttons
        // (Tab): Delete, Alt+Up, Alt+Down.
        GtkEventController* keys = gtk_event_controller_key_new();
        connectSignal<gboolean(guint, guint, GdkModifierType)>(
            keys, "key-pressed", [this, row](guint key, guint, GdkModifierType state) -> gboolean {
                // Other modifiers are not checked; Delete acts with or without Alt.
                const bool alt = (state & GDK_ALT_MASK) != 0;
                if (key == GDK_KEY_Delete || key == GDK_KEY_KP_Delete) {
                    perform(RowAction::Delete, row);
                } else if (alt && (key == GDK_KEY_Up || key == GDK_KEY_KP_Up)) {
                    perform(RowAction::MoveUp, row);
                } else if (alt && (key == GDK_KEY_Down || key == GDK_KEY_KP_Down)) {
                    perform(RowAction::MoveDown, row);
                } else {
                    // Unhandled keys go on to GTK, so Tab and other keys keep working on the
                    // buttons.
                    return FALSE;
                }
                return TRUE;
            });
        gtk_widget_add_controller(box, keys);
        return box;
    });
}

void TableRenderer::perform(RowAction action, GtkWidget* row) {
    const RowTarget* target = rowTargetOf(row);
    // No RowTarget or a table already gone: the action is dropped.
    const auto table = target ? target->table.lock() : nullptr;
    if (!table) return;
    const IndexPath at = target->indexPath;
    if (action == RowAction::Delete) {
        table->deleteRowByUser(at);
    } else {
        // Example: MoveUp on row 0 gives -1 and MoveDown on the last row gives the row count; both
        // are outside the section, so nothing moves.
        const int to = at.row + (action == RowAction::MoveUp ? -1 : 1);
        if (to >= 0 && to < table->numberOfRowsInSection(at.section)) {
            table->moveRowByUser(at, {at.section, to});
        }
    }
    // Requested even when nothing moved.
    requestSync_();
}

}  // namespace ulvo
