// A Secret Service of the test's own on a TestBus, answering as no real one would: with
// D-Bus errors, with replies of the wrong shape, with more items than anyone keeps, or with
// items whose attributes are not the ones the search asked for.
#pragma once

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrolink::testing {

class FakeSecretService {
  public:
    struct Item {
        std::map<std::string, std::string> attributes;
        std::string secret;
    };
    struct Behaviour {
        /// Every search answers all of them, unlocked, whatever it asked for.
        std::vector<Item> items;
        /// The method (of the service's interface) that answers this D-Bus error instead.
        std::string failing_method;
        std::string error_name;
        std::string error_message;
        /// The search answers one string in place of its two lists of items.
        bool misshapen_search = false;
    };

    /// Takes org.freedesktop.secrets on the bus at `address` and answers on a thread of its own.
    FakeSecretService(const std::string& address, Behaviour behaviour);
    ~FakeSecretService();
    FakeSecretService(const FakeSecretService&) = delete;
    FakeSecretService& operator=(const FakeSecretService&) = delete;

    /// The object paths of the items deleted so far.
    std::vector<std::string> deleted();

  private:
    static void on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                                 const gchar*, GError**, gpointer data);
    void answer(const std::string& path, const std::string& method, GVariant* parameters,
                GDBusMethodInvocation* invocation);

    const Behaviour m_behaviour;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_connection = nullptr;
    GDBusNodeInfo* m_interfaces = nullptr;
    std::vector<guint> m_registrations;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_deleted;
};

}  // namespace ferrolink::testing
