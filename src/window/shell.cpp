#include <string_view>

#include "window/compat.h"
#include "window/embedded.h"
#include "window/parts.h"
#include "window/window.h"

namespace ferrolink::window {

namespace {

constexpr std::string_view embedded_origin = "ferrolink://localhost";
constexpr std::string_view dev_server_origin = "http://127.0.0.1:1420";

struct WindowSettings {
    const char* title = "ferrolink";
    const char* label = "main";
    int width = 740;
    int height = 800;
    int min_width = 380;
    int min_height = 620;
    int icon_size = 128;
};

// The page never leaves its origin: a link elsewhere or a file dropped on the view
// is not followed, and no second window is opened.
gboolean keep_to_origin(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer origin) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const std::string_view uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string prefix = *static_cast<const std::string*>(origin) + "/";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(prefix))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

WebKitWebContext* create_context(const desktop::WindowOptions& options) {
    WebKitWebContext* context = compat::new_web_context(options.test_mode);
    webkit_web_context_register_uri_scheme(context, page_scheme, serve_embedded_file, nullptr,
                                           nullptr);
    // A secure context, as on https, so that the page has crypto.randomUUID.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), page_scheme);
    return context;
}

WebKitWebView* create_view(WebKitWebContext* context, desktop::Dispatcher& dispatcher,
                           const desktop::WindowOptions& options, std::string* origin) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    connect_bridge(manager, dispatcher);
    WebKitWebView* view = compat::new_web_view(context, manager, options.automation);
    g_object_unref(manager);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // A WebDriver screenshot waits for the next composited frame, which a view
    // rendered without compositing never presents once the page is idle.
    if (!options.automation) compat::render_without_compositing(settings);
    webkit_settings_set_enable_developer_extras(settings, options.dev_server);
    g_signal_connect(view, "decide-policy", G_CALLBACK(keep_to_origin), origin);
    if (options.automation) compat::allow_automation(context, view);
    return view;
}

GtkWidget* create_window(GtkApplication* application, WebKitWebView* view) {
    const WindowSettings settings;
    GtkWidget* window = gtk_application_window_new(application);
    GtkWindow* gtk = GTK_WINDOW(window);
    gtk_window_set_title(gtk, settings.title);
    gtk_window_set_role(gtk, settings.label);
    gtk_window_set_default_size(gtk, settings.width, settings.height);
    gtk_widget_set_size_request(window, settings.min_width, settings.min_height);
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
    if (GdkPixbuf* logo = load_logo(settings.icon_size)) {
        gtk_window_set_icon(gtk, logo);
        g_object_unref(logo);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The application ends with its window; a WebDriver session ends by closing the view.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    return window;
}

// What the application's "activate" builds once and shows again on every later activation.
struct Running {
    const desktop::WindowOptions* options;
    desktop::Dispatcher* dispatcher;
    std::string* origin;
    WebKitWebContext* context = nullptr;
    GtkWidget* window = nullptr;
};

// Runs in the first instance, at its own start and whenever ferrolink is started again while it
// runs (the second start only asks this one to activate, then ends).
void activate(GtkApplication* application, gpointer data) {
    auto* running = static_cast<Running*>(data);
    if (running->window == nullptr) {
        running->context = create_context(*running->options);
        WebKitWebView* view =
            create_view(running->context, *running->dispatcher, *running->options, running->origin);
        running->window = create_window(application, view);
        webkit_web_view_load_uri(view, (*running->origin + "/index.html").c_str());
        gtk_widget_show_all(running->window);
        gtk_widget_grab_focus(GTK_WIDGET(view));
    }
    gtk_window_present(GTK_WINDOW(running->window));
}

}  // namespace

Result<void> Shell::build_context(const desktop::WindowOptions& options) {
    m_options = options;
    if (options.dev_server) {
        m_origin = dev_server_origin;
        return {};
    }
    const EmbeddedFile* index = file_for_path("/index.html");
    if (index == nullptr) return fail("the page's index.html is not embedded");
    m_origin = embedded_origin;
    return {};
}

Result<void> Shell::run(desktop::Dispatcher& dispatcher) {
    g_set_prgname("ferrolink");
    g_set_application_name("ferrolink");
    if (!gtk_init_check(nullptr, nullptr)) return fail("无法打开图形显示");
    // One window works on the user's own files: a second start brings it to the front. Test mode,
    // automation and the development server each work on their own and may run side by side.
    const bool unique = !m_options.test_mode && !m_options.automation && !m_options.dev_server;
    GtkApplication* application =
        gtk_application_new(compat::application_id, compat::application_flags(unique));
    Running running{&m_options, &dispatcher, &m_origin};
    g_signal_connect(application, "activate", G_CALLBACK(activate), &running);
    g_application_run(G_APPLICATION(application), 0, nullptr);
    // Answers still on their way reach the main loop once more before it is gone.
    dispatcher.wait_idle();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_object_unref(application);
    if (running.context != nullptr) g_object_unref(running.context);
    return {};
}

}  // namespace ferrolink::window
