/*
 * Builds share-sheet and alert cards through the widget cache's widgetFor and wires their buttons
 * back to the models. The handlers hold only weak pointers to the model and the alert presenter,
 * so clicking a card whose model is gone does nothing. Choosing a share channel runs performShare,
 * finishes the sheet with the outcome, shows an alert on failure and asks for another sync.
 * Cancelling finishes the sheet at once.
 */
#include "platform/gtk/CardRenderer.h"

#include <gtk/gtk.h>

#include "platform/gtk/GtkAlertPresenter.h"
#include "platform/gtk/ShareChannels.h"
#include "platform/gtk/ShellStyle.h"
#include "platform/gtk/Signals.h"
#include "platform/gtk/WidgetCache.h"
#include "platform/gtk/WidgetTree.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ShareSheet.h"

namespace ulvo {

namespace {

// What the sheet shares: a picture of an image, a line of text otherwise.
void appendSharedItems(GtkWidget* card, const ShareSheet& sheet) {
    for (const auto& item : sheet.items()) {
        // An image without PNG bytes is skipped. A picture whose bytes cannot be turned into a
        // paintable is still appended, empty, with a height of 120 pixels.
        if (item.kind == ShareItem::Kind::Image && item.image.png) {
            GtkWidget* picture = gtk_picture_new();
            if (GdkPaintable* paintable = paintableFromBytes(*item.image.png)) {
                gtk_picture_set_paintable(GTK_PICTURE(picture), paintable);
                // gtk_picture_set_paintable takes its own reference, so this one is released.
                g_object_unref(paintable);
            }
            gtk_widget_set_size_request(picture, -1, 120);
            gtk_box_append(GTK_BOX(card), picture);
        } else if (item.kind != ShareItem::Kind::Image) {
            GtkWidget* label = gtk_label_new(item.text.c_str());
            gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
            gtk_box_append(GTK_BOX(card), label);
        }
    }
}

}  // namespace

CardRenderer::CardRenderer(WidgetCache& cache, std::shared_ptr<GtkAlertPresenter> alerts,
                           std::function<void()> requestSync)
    : cache_(cache),
      alerts_(std::move(alerts)),
      requestSync_(std::move(requestSync)),
      shareFolder_(defaultShareFolder()) {}

GtkWidget* CardRenderer::renderShareSheet(const std::shared_ptr<ShareSheet>& sheet) {
    // The builder and the click handlers capture a weak pointer, so the widgets do not keep the
    // sheet alive.
    const std::weak_ptr<ShareSheet> weak = sheet;
    return cache_.widgetFor(sheet, sheet.get(), WidgetRole::Card, [this, weak] {
        const auto model = weak.lock();
        GtkWidget* card = nullptr;
        GtkWidget* scrim = newCard(GTK_ALIGN_END, &card);
        GtkWidget* title = gtk_label_new("Del");
        gtk_widget_add_css_class(title, "ulvo-card-title");
        gtk_box_append(GTK_BOX(card), title);
        appendSharedItems(card, *model);
        // One button for each channel that desktopShareChannels returns after the sheet's
        // exclusions; the widget's name is the channel identifier.
        for (const auto& channel : desktopShareChannels(model->excludedChannels())) {
            GtkWidget* button = gtk_button_new_with_label(shareChannelTitle(channel).c_str());
            gtk_widget_set_name(button, channel.c_str());
            connectSignal<void()>(button, "clicked", [this, weak, channel] {
                // A click that arrives after the sheet is gone is ignored.
                if (const auto self = weak.lock()) chooseShareChannel(self, channel);
            });
            gtk_box_append(GTK_BOX(card), button);
        }
        GtkWidget* cancel = gtk_button_new_with_label("Avbryt");
        gtk_widget_set_name(cancel, "cancel");
        connectSignal<void()>(cancel, "clicked", [this, weak] {
            if (const auto self = weak.lock()) chooseShareChannel(self, std::nullopt);
        });
        gtk_box_append(GTK_BOX(card), cancel);
        return scrim;
    });
}

void CardRenderer::chooseShareChannel(const std::shared_ptr<ShareSheet>& sheet,
                                      const std::optional<std::string>& channel) {
    if (!channel) {
        // Cancelling finishes the sheet with no channel and as not completed, without sharing
        // anything.
        sheet->finish(channel, false);
        requestSync_();
        return;
    }
    const std::weak_ptr<ShareSheet> weak = sheet;
    const std::weak_ptr<GtkAlertPresenter> presenter = alerts_;
    // The completion captures copies of the presenter's weak pointer and of the sync callback
    // instead of this, so it never reaches into the renderer.
    const auto requestSync = requestSync_;
    performShare(*channel, sheet->items(), shareFolder_,
                 [weak, presenter, requestSync, channel = *channel](const ShareResult& result) {
                     const auto self = weak.lock();
                     // If the sheet is gone when sharing ends, nothing is reported and no sync is
                     // requested.
                     if (!self) return;
                     self->finish(channel, result.completed);
                     // The page reports success; a failure is the shell's to say.
                     if (const auto alerts = presenter.lock(); alerts && !result.completed) {
                         alerts->show(std::make_shared<Alert>("Deling mislyktes",
                                                              shareFailureMessage(channel),
                                                              std::vector<std::string>{"OK"}));
                     }
                     requestSync();
                 });
}

GtkWidget* CardRenderer::renderAlert(const std::shared_ptr<Alert>& alert) {
    const std::weak_ptr<Alert> weak = alert;
    const std::weak_ptr<GtkAlertPresenter> presenter = alerts_;
    return cache_.widgetFor(alert, alert.get(), WidgetRole::Card, [this, weak, presenter] {
        const auto model = weak.lock();
        GtkWidget* card = nullptr;
        GtkWidget* scrim = newCard(GTK_ALIGN_CENTER, &card);
        // The card is centred on both axes and is at least 260 pixels wide; an empty title or
        // message leaves its label out.
        gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
        gtk_widget_set_size_request(card, 260, -1);
        if (!model->title().empty()) {
            GtkWidget* title = gtk_label_new(model->title().c_str());
            gtk_widget_add_css_class(title, "ulvo-card-title");
            gtk_label_set_wrap(GTK_LABEL(title), TRUE);
            gtk_box_append(GTK_BOX(card), title);
        }
        if (!model->message().empty()) {
            GtkWidget* message = gtk_label_new(model->message().c_str());
            gtk_label_set_wrap(GTK_LABEL(message), TRUE);
            gtk_label_set_max_width_chars(GTK_LABEL(message), 36);
            gtk_box_append(GTK_BOX(card), message);
        }
        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        for (std::size_t i = 0; i < model->buttons().size(); ++i) {
            GtkWidget* button = gtk_button_new_with_label(model->buttons()[i].c_str());
            // The index is copied into each handler, so each button reports its own position in
            // the list of buttons.
            const int index = static_cast<int>(i);
            connectSignal<void()>(button, "clicked", [this, weak, presenter, index] {
                const auto self = weak.lock();
                const auto alerts = presenter.lock();
                // pressButton runs only while both the alert and the presenter exist; a sync is
                // requested either way.
                if (self && alerts) alerts->pressButton(index, self);
                requestSync_();
            });
            gtk_box_append(GTK_BOX(buttons), button);
        }
        gtk_box_append(GTK_BOX(card), buttons);
        return scrim;
    });
}

}  // namespace ulvo
