// The bench peer: the same toolkit with nothing of ours, a window of the same size
// showing a tiny static page with the same accent colour the wizard draws.
#include <webkit2/webkit2.h>

namespace {

constexpr const char* page =
    "<!doctype html><html><head><meta charset='utf-8'><title>bare</title>"
    "<style>body{margin:0;font:16px sans-serif;background:#f6f7fa}"
    "button{margin:40px;padding:12px 24px;border:0;border-radius:8px;background:#6958c9;color:#fff}"
    "</style></head><body><h1>bare</h1><button>next</button></body></html>";

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 740, 800);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
