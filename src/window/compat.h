// Everything that depends on the generation of GTK (3) and WebKitGTK (the 4.1 API)
// the window is built against; the rest of the module calls only these.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "common/version.h"

// Script messages with a reply, and so the Promise the page awaits, arrived in 2.40.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the window needs WebKitGTK 2.40 or newer"
#endif

namespace ferrolink::window::compat {

/// The application's identity on the session bus; the desktop file is named after it.
inline constexpr const char* application_id = FERROLINK_APPLICATION_ID;

/// A unique application hands a second start over to the running one; without a session bus
/// GLib runs it as a non-unique one.
inline GApplicationFlags application_flags(bool unique) {
#if GLIB_CHECK_VERSION(2, 74, 0)
    return unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
#else
    return unique ? G_APPLICATION_FLAGS_NONE : G_APPLICATION_NON_UNIQUE;
#endif
}

/// The name the page posts to: window.webkit.messageHandlers.ferrolink.
inline constexpr const char* message_handler = "ferrolink";
inline constexpr const char* message_signal = "script-message-with-reply-received::ferrolink";

/// One handler per content manager; the callback answers through the reply.
using MessageCallback = gboolean (*)(WebKitUserContentManager*, JSCValue*,
                                     WebKitScriptMessageReply*, gpointer);

inline void register_message_handler(WebKitUserContentManager* manager, MessageCallback callback,
                                     gpointer data) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, message_handler,
                                                                           nullptr);
    g_signal_connect(manager, message_signal, G_CALLBACK(callback), data);
}

inline void reply_with_json(WebKitScriptMessageReply* reply, JSCContext* context,
                            const std::string& json) {
    JSCValue* value = jsc_value_new_from_json(context, json.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

inline void reply_with_error(WebKitScriptMessageReply* reply, const std::string& message) {
    webkit_script_message_reply_return_error_message(reply, message.c_str());
}

/// An ephemeral context keeps the page's storage in memory only.
inline WebKitWebContext* new_web_context(bool ephemeral) {
    return ephemeral ? webkit_web_context_new_ephemeral() : webkit_web_context_new();
}

/// A view that a WebDriver session may drive must say so when it is created.
inline WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* manager,
                                   bool automated) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", manager,
                                        "is-controlled-by-automation", automated, nullptr));
}

/// A form needs no GPU compositing; without it the web process starts faster and
/// holds far less memory, most of all under software rendering.
inline void render_without_compositing(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

/// A custom-scheme response with its own headers (libsoup 3 header API).
inline void set_response_headers(WebKitURISchemeResponse* response, const char* content_type,
                                 const char* content_security_policy) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy);
    webkit_uri_scheme_response_set_http_headers(response, headers);
}

namespace detail {

inline WebKitWebView* automation_view(WebKitAutomationSession*, gpointer view) {
    return static_cast<WebKitWebView*>(view);
}

inline void start_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    int major = 0;
    int minor = 0;
    int micro = 0;
    std::sscanf(std::string(ferrolink::version).c_str(), "%d.%d.%d", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "ferrolink");
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), view);
}

}  // namespace detail

/// Lets a WebDriver session drive `view`: the session's browsing context is this
/// one view, never a second window.
inline void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(detail::start_automation), view);
}

}  // namespace ferrolink::window::compat
