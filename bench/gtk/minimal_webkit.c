/* The peer of the desktop shell's launch benchmark: the least a WebKitGTK
 * program does to show a page. Opens a window with one web view, loads the
 * URL given, prints "loaded URL" when the load finished, quits, and prints
 * its peak resident memory as "peak-rss-kb N". */
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer application) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("loaded %s\n", webkit_web_view_get_uri(view));
    fflush(stdout);
    g_application_quit(G_APPLICATION(application));
}

static void activate(GtkApplication* application, gpointer url) {
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 760);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), application);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_window_present(GTK_WINDOW(window));
}

static void print_peak_memory(void) {
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    if (!status) return;
    while (fgets(line, sizeof line, status)) {
        long kilobytes = 0;
        if (sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) printf("peak-rss-kb %ld\n", kilobytes);
    }
    fclose(status);
}

int main(int argc, char** argv) {
    if (argc != 2 || strcmp(argv[1], "--help") == 0) {
        fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    GtkApplication* application = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), argv[1]);
    char* program_only[] = {argv[0], NULL};
    const int status = g_application_run(G_APPLICATION(application), 1, program_only);
    g_object_unref(application);
    print_peak_memory();
    return status;
}
