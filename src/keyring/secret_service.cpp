// The Secret Service through libsecret. Every call is asynchronous on the keyring's
// own GLib thread and bounded there (glib_loop.h); only this file sees libsecret.
#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "common/utf8.h"
#include "keyring/glib_loop.h"
#include "keyring/keyring.h"

namespace ferrolink::keyring {

namespace {

using detail::Begin;
using detail::Clock;

constexpr std::string_view no_session_message = "系统钥匙串不可用：没有 D-Bus 会话。";
constexpr std::string_view no_service_message =
    "系统钥匙串不可用：没有运行中的密钥服务（Secret Service）。";
constexpr std::string_view locked_message = "系统钥匙串已锁定，未能解锁。";
// Also what a person sees when the keyring asks to be unlocked and the bound passes first.
constexpr std::string_view no_response_message =
    "系统钥匙串没有及时响应；如果它正在请求解锁，请解锁后重试。";
constexpr std::string_view unusable_message = "无法使用系统钥匙串。";

// Entries are found by these attributes; the label is only for people.
const SecretSchema* entry_schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "ferrolink";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"root", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"scope", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

bool is_one_of(const GError* error, GQuark domain, std::initializer_list<gint> codes) {
    return error->domain == domain && std::ranges::find(codes, error->code) != codes.end();
}

// Which of the reasons a person can act on this failure is.
std::string message_for(const GError* error) {
    // A dismissed unlock prompt ends the call as cancelled; our own cancelling happens
    // only after the deadline, whose message has been answered by then.
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return std::string(locked_message);
    }
    if (is_one_of(error, G_DBUS_ERROR,
                  {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER})) {
        return std::string(no_service_message);
    }
    if (is_one_of(error, G_DBUS_ERROR,
                  {G_DBUS_ERROR_NO_REPLY, G_DBUS_ERROR_TIMEOUT, G_DBUS_ERROR_TIMED_OUT}) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        return std::string(no_response_message);
    }
    // Failures to reach the bus itself: a stale address, a socket that is gone.
    if (error->domain == G_IO_ERROR) return std::string(no_session_message);
    return std::string(unusable_message);
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::shared_ptr<GHashTable>;

Attributes make_attributes(const std::string& scope, std::optional<std::string_view> root) {
    Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free),
                          HashTableDeleter{});
    g_hash_table_insert(attributes.get(), g_strdup("scope"), g_strdup(scope.c_str()));
    if (root)
        g_hash_table_insert(attributes.get(), g_strdup("root"),
                            g_strndup(root->data(), root->size()));
    return attributes;
}

// Whether a session bus can be found at all, without connecting to it. GLib answers
// this in a worker of its own, since finding one may start a program.
void begin_session_check(GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    GTask* task = g_task_new(nullptr, cancellable, callback, data);
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer, GCancellable* cancel) {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancel, &error);
        if (address == nullptr) {
            g_task_return_error(running, error);
            return;
        }
        g_free(address);
        g_task_return_boolean(running, TRUE);
    });
    g_object_unref(task);
}

Result<void> finish_session_check(GObject*, GAsyncResult* result) {
    GError* error = nullptr;
    if (g_task_propagate_boolean(G_TASK(result), &error)) return {};
    g_error_free(error);
    return fail(std::string(no_session_message));
}

class SecretServiceKeyring final : public Keyring {
  public:
    SecretServiceKeyring(Scope scope, std::chrono::milliseconds bound)
        : m_scope(scope.attribute()), m_bound(bound) {}

    Result<void> available() override {
        return bounded<void>(
            Clock::now() + m_bound,
            [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                // Reading the default collection's alias is the cheapest call the
                // service must answer itself.
                secret_collection_for_alias(nullptr, SECRET_COLLECTION_DEFAULT,
                                            SECRET_COLLECTION_NONE, cancellable, callback, data);
            },
            [](GObject*, GAsyncResult* result) -> Result<void> {
                GError* error = nullptr;
                SecretCollection* collection = secret_collection_for_alias_finish(result, &error);
                if (collection != nullptr) g_object_unref(collection);
                if (error != nullptr) return fail(message_for(OwnedError(error).get()));
                return {};
            });
    }

    Result<void> store(std::string_view root, std::string_view key) override {
        const Attributes attributes = make_attributes(m_scope, root);
        const std::string label = entry_label(root);
        const std::string secret(key);
        return bounded<void>(
            Clock::now() + m_bound,
            [attributes, label, secret](GCancellable* cancellable, GAsyncReadyCallback callback,
                                        gpointer data) {
                secret_password_storev(entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                       label.c_str(), secret.c_str(), cancellable, callback, data);
            },
            [](GObject*, GAsyncResult* result) -> Result<void> {
                GError* error = nullptr;
                if (secret_password_store_finish(result, &error)) return {};
                if (error == nullptr) return fail(std::string(locked_message));
                return fail(message_for(OwnedError(error).get()));
            });
    }

    Result<std::optional<std::string>> look_up(std::string_view root) override {
        auto found = search(Clock::now() + m_bound, make_attributes(m_scope, root));
        if (!found) return fail(found.error());
        if (found->empty()) return std::nullopt;
        return std::move(found->front().key);
    }

    Result<bool> forget(std::string_view root) override {
        const Clock::time_point deadline = Clock::now() + m_bound;
        const Attributes attributes = make_attributes(m_scope, root);
        // Looking first finds a locked entry, which clearing alone would pass over in silence.
        auto found = search(deadline, attributes);
        if (!found) return fail(found.error());
        if (found->empty()) return false;
        return bounded<bool>(
            deadline,
            [attributes](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                secret_password_clearv(entry_schema(), attributes.get(), cancellable, callback,
                                       data);
            },
            [](GObject*, GAsyncResult* result) -> Result<bool> {
                GError* error = nullptr;
                const bool removed = secret_password_clear_finish(result, &error);
                if (error != nullptr) return fail(message_for(OwnedError(error).get()));
                return removed;
            });
    }

    Result<std::vector<Entry>> list() override {
        auto entries = search(Clock::now() + m_bound, make_attributes(m_scope, std::nullopt));
        if (entries) std::ranges::sort(*entries, {}, &Entry::root);
        return entries;
    }

  private:
    // The entries matching `attributes`, unlocking them if need be. An entry still locked
    // afterwards (the unlock prompt was dismissed or could not be shown) fails the search:
    // leaving it out would answer "no key" for a key that is there.
    Result<std::vector<Entry>> search(Clock::time_point deadline, const Attributes& attributes) {
        return bounded<std::vector<Entry>>(
            deadline,
            [attributes](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                const auto flags = static_cast<SecretSearchFlags>(
                    SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
                secret_service_search(nullptr, entry_schema(), attributes.get(), flags, cancellable,
                                      callback, data);
            },
            [](GObject*, GAsyncResult* result) -> Result<std::vector<Entry>> {
                GError* error = nullptr;
                GList* items = secret_service_search_finish(nullptr, result, &error);
                if (error != nullptr) return fail(message_for(OwnedError(error).get()));
                Result<std::vector<Entry>> found{std::in_place};
                for (GList* item = items; item != nullptr && found; item = item->next) {
                    if (secret_item_get_locked(SECRET_ITEM(item->data))) {
                        found = fail(std::string(locked_message));
                    } else if (auto entry = entry_of(SECRET_ITEM(item->data))) {
                        found->push_back(std::move(*entry));
                    }
                }
                g_list_free_full(items, g_object_unref);
                return found;
            });
    }

    // An item without a root or a readable text secret was not written by us: left out.
    static std::optional<Entry> entry_of(SecretItem* item) {
        GHashTable* attributes = secret_item_get_attributes(item);
        const auto* root = static_cast<const gchar*>(g_hash_table_lookup(attributes, "root"));
        std::optional<Entry> entry;
        SecretValue* value = secret_item_get_secret(item);
        const gchar* text = value == nullptr ? nullptr : secret_value_get_text(value);
        if (root != nullptr && text != nullptr) entry = Entry{root, text};
        if (value != nullptr) secret_value_unref(value);
        g_hash_table_unref(attributes);
        return entry;
    }

    // One call before `deadline`, after the check for a session bus (once that has
    // passed it is not asked again), which shares the deadline.
    template <class T>
    Result<T> bounded(Clock::time_point deadline, Begin begin, detail::Finish<T> finish) {
        const std::string late(no_response_message);
        if (!m_session_found) {
            auto session =
                m_loop.call<void>(deadline, begin_session_check, finish_session_check, late);
            if (!session) return fail(session.error());
            m_session_found = true;
        }
        return m_loop.call<T>(deadline, std::move(begin), std::move(finish), late);
    }

    const std::string m_scope;
    const std::chrono::milliseconds m_bound;
    std::atomic<bool> m_session_found = false;
    detail::GLibLoop m_loop;
};

}  // namespace

std::string Scope::attribute() const {
    return test_home ? "test:" + to_valid_utf8(test_home->native()) : "user";
}

std::string entry_label(std::string_view root) {
    std::string_view host = root;
    if (auto scheme_end = host.find("://"); scheme_end != std::string_view::npos)
        host.remove_prefix(scheme_end + 3);
    host = host.substr(0, host.find('/'));
    return "ferrolink API 密钥 · " + to_valid_utf8(host);
}

std::unique_ptr<Keyring> secret_service(Scope scope, std::chrono::milliseconds bound) {
    return std::make_unique<SecretServiceKeyring>(std::move(scope), bound);
}

}  // namespace ferrolink::keyring
