// libsecret, and the GLib it brings, loaded the first time the keyring is used: the
// commands that never touch the keyring start without a dozen shared libraries. Only
// their headers are compiled in, for the types; every function is called through the
// table below, and a function missing from it fails the build at the link.
#pragma once

#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include "common/result.h"

namespace ferrolink::keyring::detail {

// Every function of libsecret, GIO and GLib the keyring calls.
#define FERROLINK_KEYRING_FUNCTIONS(F)                  \
    F(g_cancellable_cancel)                             \
    F(g_cancellable_new)                                \
    F(g_dbus_address_get_for_bus_sync)                  \
    F(g_dbus_connection_call)                           \
    F(g_dbus_connection_call_finish)                    \
    F(g_dbus_error_get_remote_error)                    \
    F(g_dbus_error_quark)                               \
    F(g_dbus_error_strip_remote_error)                  \
    F(g_dbus_proxy_get_connection)                      \
    F(g_dbus_proxy_get_name)                            \
    F(g_error_free)                                     \
    F(g_free)                                           \
    F(g_hash_table_insert)                              \
    F(g_hash_table_lookup)                              \
    F(g_hash_table_new_full)                            \
    F(g_hash_table_unref)                               \
    F(g_io_error_quark)                                 \
    F(g_main_context_invoke_full)                       \
    F(g_main_context_iteration)                         \
    F(g_main_context_new)                               \
    F(g_main_context_pop_thread_default)                \
    F(g_main_context_push_thread_default)               \
    F(g_main_context_unref)                             \
    F(g_main_loop_new)                                  \
    F(g_main_loop_quit)                                 \
    F(g_main_loop_run)                                  \
    F(g_main_loop_unref)                                \
    F(g_object_unref)                                   \
    F(g_source_attach)                                  \
    F(g_source_destroy)                                 \
    F(g_source_set_callback)                            \
    F(g_source_unref)                                   \
    F(g_str_equal)                                      \
    F(g_str_hash)                                       \
    F(g_strdup)                                         \
    F(g_strfreev)                                       \
    F(g_strndup)                                        \
    F(g_task_new)                                       \
    F(g_task_propagate_boolean)                         \
    F(g_task_return_boolean)                            \
    F(g_task_return_error)                              \
    F(g_task_run_in_thread)                             \
    F(g_timeout_source_new)                             \
    F(g_variant_builder_add)                            \
    F(g_variant_builder_new)                            \
    F(g_variant_builder_unref)                          \
    F(g_variant_get)                                    \
    F(g_variant_is_of_type)                             \
    F(g_variant_lookup)                                 \
    F(g_variant_new)                                    \
    F(g_variant_unref)                                  \
    F(secret_error_get_quark)                           \
    F(secret_password_store_finish)                     \
    F(secret_password_storev)                           \
    F(secret_service_delete_item_dbus_path)             \
    F(secret_service_delete_item_dbus_path_finish)      \
    F(secret_service_get)                               \
    F(secret_service_get_finish)                        \
    F(secret_service_get_secrets_for_dbus_paths)        \
    F(secret_service_get_secrets_for_dbus_paths_finish) \
    F(secret_service_unlock_dbus_paths)                 \
    F(secret_service_unlock_dbus_paths_finish)          \
    F(secret_value_get_text)

/// The functions, typed as their headers declare them.
struct Library {
#define FERROLINK_KEYRING_MEMBER(name) decltype(&::name) name = nullptr;
    FERROLINK_KEYRING_FUNCTIONS(FERROLINK_KEYRING_MEMBER)
#undef FERROLINK_KEYRING_MEMBER
};

/// Loads the library the first time it is asked (once per process, and never unloaded),
/// or says why the keyring cannot be used without it.
Result<void> load_library();

/// The functions of the library `load_library` has loaded.
const Library& lib();

/// A GVariant type from its text, as GLib's own G_VARIANT_TYPE does without its check.
inline const GVariantType* variant_type(const char* text) {
    return reinterpret_cast<const GVariantType*>(text);
}

}  // namespace ferrolink::keyring::detail
