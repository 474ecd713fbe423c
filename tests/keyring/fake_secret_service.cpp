/*
 * Plays the org.freedesktop.secrets service on a test's bus with answers fixed in advance by a
 * Behaviour. The constructor registers one object for the service and one for each item, starts a
 * thread that runs a GLib main loop, and takes the bus name last. Method calls then reach answer()
 * on that thread, and attribute reads go through on_property. The behaviour is const and read
 * without a lock, while the list of deleted paths is shared with the test's thread under a mutex.
 * The destructor stops and joins the thread before it releases what the handlers use.
 */
#include "fake_secret_service.h"

#include <gtest/gtest.h>

#include <charconv>

#include "test_bus.h"

namespace ferrolink::testing {

namespace {

constexpr const char* service_path = "/org/freedesktop/secrets";
constexpr const char* session_path = "/org/freedesktop/secrets/session/s1";
constexpr std::string_view item_prefix = "/org/freedesktop/secrets/collection/fake/i";

// The order of the interfaces matters: the constructor registers the first for the service's path
// and the second for each item. GDBus also checks arguments and replies against the types given
// here.
constexpr const char* interfaces_xml = R"(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <property name="Attributes" type="a{ss}" access="read"/>
  </interface>
</node>)";

std::string item_path(std::size_t index) {
    return std::string(item_prefix) + std::to_string(index);
}

// Undoes item_path: for a path ending in /i12 it drops the prefix and reads 12. The prefix is cut
// by length and not compared, so the path must begin with it.
std::size_t item_index(std::string_view path) {
    std::size_t index = 0;
    path.remove_prefix(item_prefix.size());
    std::from_chars(path.data(), path.data() + path.size(), index);
    return index;
}

// The result is a floating reference, which on_property passes on to GDBus.
GVariant* attributes_of(const FakeSecretService::Item& item) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [name, value] : item.attributes)
        g_variant_builder_add(&builder, "{ss}", name.c_str(), value.c_str());
    return g_variant_builder_end(&builder);
}

}  // namespace

FakeSecretService::FakeSecretService(const std::string& address, Behaviour behaviour)
    : m_behaviour(std::move(behaviour)) {
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    // Calls are answered in the context that is the thread's default while registering.
    g_main_context_push_thread_default(m_context);
    m_connection = connect_to_bus(address);
    if (m_connection == nullptr) {
        // Without a connection no thread is started and no object registered, which is why the
        // destructor tests each of them. The pop balances the push above on this early way out.
        g_main_context_pop_thread_default(m_context);
        return;
    }
    m_interfaces = g_dbus_node_info_new_for_xml(interfaces_xml, nullptr);
    // The empty third entry is the property setter: Attributes can only be read.
    static const GDBusInterfaceVTable vtable = {on_method, on_property, nullptr, {}};
    m_registrations.push_back(g_dbus_connection_register_object(
        m_connection, service_path, m_interfaces->interfaces[0], &vtable, this, nullptr, nullptr));
    // An item's position in the vector becomes part of its object path, and later calls find the
    // item again by that number.
    for (std::size_t index = 0; index < m_behaviour.items.size(); ++index) {
        m_registrations.push_back(g_dbus_connection_register_object(
            m_connection, item_path(index).c_str(), m_interfaces->interfaces[1], &vtable, this,
            nullptr, nullptr));
    }
    g_main_context_pop_thread_default(m_context);
    m_thread = std::thread([this] {
        g_main_context_push_thread_default(m_context);
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    });
    // A client may call as soon as it finds the name, so the objects and the thread that answers
    // for them are set up first.
    take_secret_service_name(m_connection);
}

FakeSecretService::~FakeSecretService() {
    if (m_thread.joinable()) {
        // The quit is queued in the loop's own context and so runs only once the loop does. A
        // direct call could come before the new thread has entered g_main_loop_run and be lost.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        // After the join no handler can be running, so the objects and the connection can be taken
        // down from this thread.
        m_thread.join();
    }
    if (m_connection != nullptr) {
        for (guint registration : m_registrations)
            g_dbus_connection_unregister_object(m_connection, registration);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    if (m_interfaces != nullptr) g_dbus_node_info_unref(m_interfaces);
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

std::vector<std::string> FakeSecretService::deleted() {
    // The loop's thread may be adding a path at this moment, so the caller gets a copy made under
    // the lock.
    std::lock_guard lock(m_mutex);
    return m_deleted;
}

void FakeSecretService::on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                                  const gchar* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<FakeSecretService*>(data)->answer(path, method, parameters, invocation);
}

GVariant* FakeSecretService::on_property(GDBusConnection*, const gchar*, const gchar* path,
                                         const gchar*, const gchar*, GError**, gpointer data) {
    const auto* fake = static_cast<FakeSecretService*>(data);
    return attributes_of(fake->m_behaviour.items.at(item_index(path)));
}

void FakeSecretService::answer(const std::string& path, const std::string& method,
                               GVariant* parameters, GDBusMethodInvocation* invocation) {
    // Tested before the real answers, so that the chosen error can replace any of them. Each
    // branch of this function replies once and returns, because replying gives up the invocation.
    if (method == m_behaviour.failing_method) {
        g_dbus_method_invocation_return_dbus_error(invocation, m_behaviour.error_name.c_str(),
                                                   m_behaviour.error_message.c_str());
        return;
    }
    if (method == "OpenSession") {
        const gchar* algorithm = nullptr;
        g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
        // Plain transfer only: libsecret asks for an encrypted one first.
        if (std::string_view(algorithm) != "plain") {
            // The error name matters: on NotSupported libsecret asks again for a plain session,
            // which the next call gets.
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.NotSupported", "plain only");
            return;
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(vo)", g_variant_new_string(""), session_path));
        return;
    }
    if (method == "SearchItems" && m_behaviour.misshapen_search) {
        // The reply is built by hand because g_dbus_method_invocation_return_value would reject a
        // body that does not match the declared types. That function would also have released the
        // invocation, so it is released here.
        GDBusMessage* reply =
            g_dbus_message_new_method_reply(g_dbus_method_invocation_get_message(invocation));
        g_dbus_message_set_body(reply, g_variant_new("(s)", "not two lists"));
        g_dbus_connection_send_message(m_connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                       nullptr);
        g_object_unref(reply);
        g_object_unref(invocation);
        return;
    }
    if (method == "SearchItems") {
        GVariantBuilder unlocked;
        GVariantBuilder locked;
        g_variant_builder_init(&unlocked, G_VARIANT_TYPE("ao"));
        g_variant_builder_init(&locked, G_VARIANT_TYPE("ao"));
        for (std::size_t index = 0; index < m_behaviour.items.size(); ++index)
            g_variant_builder_add(&unlocked, "o", item_path(index).c_str());
        // Both lists must be present even though the locked one stays empty. g_variant_new ends
        // the two builders, so they need no clearing.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(aoao)", &unlocked, &locked));
        return;
    }
    if (method == "GetSecrets") {
        GVariantIter* paths = nullptr;
        g_variant_get(parameters, "(aoo)", &paths, nullptr);
        GVariantBuilder secrets;
        g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
        for (const gchar* asked = nullptr; g_variant_iter_loop(paths, "&o", &asked);) {
            const Item& item = m_behaviour.items.at(item_index(asked));
            // A secret is its session, the cipher parameters, the value and a content type. Plain
            // transfer has no parameters, hence the array of length 0. The value is passed with
            // its size, so it may hold zero bytes.
            g_variant_builder_add(&secrets, "{o(o@ay@ays)}", asked, session_path,
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.secret.data(),
                                                            item.secret.size(), 1),
                                  "text/plain");
        }
        g_variant_iter_free(paths);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(a{o(oayays)})", &secrets));
        return;
    }
    if (method == "Delete") {
        {
            std::lock_guard lock(m_mutex);
            // The path is noted before the reply goes out, so a client that has its answer finds
            // it in deleted(). The item itself stays in the behaviour, and later searches still
            // return it.
            m_deleted.push_back(path);
        }
        // In the Secret Service protocol the path "/" means that no prompt is needed.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", "/"));
        return;
    }
    // An error is sent even here, so that the caller is not left waiting for a reply until its
    // timeout.
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", method.c_str());
}

}  // namespace ferrolink::testing
