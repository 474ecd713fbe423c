// The Secret Service through libsecret, loaded on first use (library.h). Every call is
// asynchronous on the keyring's own GLib thread and bounded there (glib_loop.h); nothing
// outside this module sees libsecret.
#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>

#include "common/utf8.h"
#include "keyring/glib_loop.h"
#include "keyring/keyring.h"
#include "keyring/library.h"

namespace ferrolink::keyring {

namespace {

using detail::Begin;
using detail::Clock;
using detail::lib;
using detail::variant_type;

constexpr std::string_view no_session_message = "系统钥匙串不可用：没有 D-Bus 会话。";
constexpr std::string_view no_service_message =
    "系统钥匙串不可用：没有运行中的密钥服务（Secret Service）。";
constexpr std::string_view locked_message = "系统钥匙串已锁定，未能解锁。";
// Also what a person sees when the keyring asks to be unlocked and the bound passes first.
constexpr std::string_view no_response_message =
    "系统钥匙串没有及时响应；如果它正在请求解锁，请解锁后重试。";

// More entries than any person keeps for one scope: the work a search may cause, one
// attribute read per entry, stays bounded whatever the service holds.
constexpr std::size_t max_entries = 1000;
constexpr std::string_view too_many_message = "系统钥匙串中符合的条目超过 1000 个，未读取。";

// How much of the service's own words a message repeats.
constexpr std::size_t max_said_bytes = 300;

// Entries are written with these attributes (and the schema's name, "xdg:schema", which
// libsecret adds); the label is only for people.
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

// What a search asks for. Never the schema's name: a collection loaded locked from disk
// matches no "xdg:schema" attribute, and a locked key would read as no key.
struct Wanted {
    std::string scope;
    std::optional<std::string> root;
};

// An item of the service that is ours: its object path and the root it names.
struct Item {
    std::string path;
    std::string root;
};

struct ErrorDeleter {
    void operator()(GError* error) const { lib().g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorDeleter>;

// The start of `text`, cut at a character's boundary.
std::string said(std::string_view text) {
    std::string valid = to_valid_utf8(text);
    if (valid.size() <= max_said_bytes) return valid;
    std::size_t end = max_said_bytes;
    while ((static_cast<unsigned char>(valid[end]) & 0xC0) == 0x80) --end;
    return valid.substr(0, end) + "…";
}

bool is_one_of(const GError* error, GQuark domain, std::initializer_list<gint> codes) {
    return error->domain == domain && std::ranges::find(codes, error->code) != codes.end();
}

// Which of the reasons a person can act on this failure is. `reaching` is set while the
// service is being reached: a failure of our own side then means there is no session.
std::string message_for(GError* error, bool reaching) {
    const GQuark io = lib().g_io_error_quark();
    const GQuark dbus = lib().g_dbus_error_quark();
    // A dismissed unlock prompt ends the call as cancelled; our own cancelling happens
    // only after the deadline, whose message has been answered by then.
    if (is_one_of(error, lib().secret_error_get_quark(), {SECRET_ERROR_IS_LOCKED}) ||
        is_one_of(error, io, {G_IO_ERROR_CANCELLED})) {
        return std::string(locked_message);
    }
    if (is_one_of(error, dbus, {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER}))
        return std::string(no_service_message);
    if (is_one_of(error, dbus,
                  {G_DBUS_ERROR_NO_REPLY, G_DBUS_ERROR_TIMEOUT, G_DBUS_ERROR_TIMED_OUT}) ||
        is_one_of(error, io, {G_IO_ERROR_TIMED_OUT})) {
        return std::string(no_response_message);
    }
    if (gchar* name = lib().g_dbus_error_get_remote_error(error)) {
        const std::string named(name);
        lib().g_free(name);
        lib().g_dbus_error_strip_remote_error(error);
        return "系统钥匙串出错：" + said(error->message) + "（" + said(named) + "）";
    }
    // libsecret has already taken the name off some.
    if (error->domain == dbus || is_one_of(error, io, {G_IO_ERROR_DBUS_ERROR}))
        return "系统钥匙串出错：" + said(error->message);
    if (reaching) return std::string(no_session_message);
    return "系统钥匙串的回答无法读取：" + said(error->message);
}

// The message for `error`, which is freed.
std::string failure(GError* error, bool reaching = false) {
    const OwnedError owned(error);
    return message_for(error, reaching);
}

struct HashTableDeleter {
    void operator()(GHashTable* table) const { lib().g_hash_table_unref(table); }
};
using Attributes = std::shared_ptr<GHashTable>;

Attributes make_attributes(const Wanted& wanted) {
    Attributes attributes(lib().g_hash_table_new_full(lib().g_str_hash, lib().g_str_equal,
                                                      lib().g_free, lib().g_free),
                          HashTableDeleter{});
    const auto add = [&](const char* name, const std::string& value) {
        lib().g_hash_table_insert(attributes.get(), lib().g_strdup(name),
                                  lib().g_strndup(value.data(), value.size()));
    };
    add("scope", wanted.scope);
    if (wanted.root) add("root", *wanted.root);
    return attributes;
}

// Object paths out of a NULL-terminated array, which is freed.
std::vector<std::string> take_paths(gchar** paths) {
    std::vector<std::string> taken;
    for (gchar** path = paths; path != nullptr && *path != nullptr; ++path)
        taken.emplace_back(*path);
    lib().g_strfreev(paths);
    return taken;
}

// The same as libsecret takes them: pointers into `paths`, NULL-terminated.
std::vector<const gchar*> path_array(const std::vector<std::string>& paths) {
    std::vector<const gchar*> array;
    for (const auto& path : paths) array.push_back(path.c_str());
    array.push_back(nullptr);
    return array;
}

// Whether a session bus can be found at all, without connecting to it. GLib answers
// this in a worker of its own, since finding one may start a program.
void begin_session_check(GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    GTask* task = lib().g_task_new(nullptr, cancellable, callback, data);
    lib().g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer, GCancellable* cancel) {
        GError* error = nullptr;
        gchar* address = lib().g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancel, &error);
        if (address == nullptr) {
            lib().g_task_return_error(running, error);
            return;
        }
        lib().g_free(address);
        lib().g_task_return_boolean(running, TRUE);
    });
    lib().g_object_unref(task);
}

Result<void> finish_session_check(GObject*, GAsyncResult* result) {
    GError* error = nullptr;
    if (lib().g_task_propagate_boolean(reinterpret_cast<GTask*>(result), &error)) return {};
    lib().g_error_free(error);
    return fail(std::string(no_session_message));
}

constexpr const char* secret_service_path = "/org/freedesktop/secrets";

// One method call to the service `service` talks to, checked to answer `reply_type`.
void call_service(SecretService* service, const char* path, const char* interface,
                  const char* method, GVariant* arguments, const char* reply_type,
                  GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    auto* proxy = reinterpret_cast<GDBusProxy*>(service);
    lib().g_dbus_connection_call(lib().g_dbus_proxy_get_connection(proxy),
                                 lib().g_dbus_proxy_get_name(proxy), path, interface, method,
                                 arguments, variant_type(reply_type),
                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, callback, data);
}

Result<GVariant*> service_reply(GObject* connection, GAsyncResult* result) {
    GError* error = nullptr;
    GVariant* reply = lib().g_dbus_connection_call_finish(
        reinterpret_cast<GDBusConnection*>(connection), result, &error);
    if (reply == nullptr) return fail(failure(error));
    return reply;
}

// The service's proxy, shared by every call of one keyring, released after its loop stops.
class ServiceReference {
  public:
    ServiceReference() = default;
    ServiceReference(const ServiceReference&) = delete;
    ServiceReference& operator=(const ServiceReference&) = delete;
    ~ServiceReference() {
        if (SecretService* service = m_service.load()) lib().g_object_unref(service);
    }

    SecretService* get() const { return m_service.load(); }
    /// Keeps `service` unless another call has kept one first; one reference is taken over.
    SecretService* keep(SecretService* service) {
        SecretService* kept = nullptr;
        if (m_service.compare_exchange_strong(kept, service)) return service;
        lib().g_object_unref(service);
        return kept;
    }

  private:
    std::atomic<SecretService*> m_service = nullptr;
};

class SecretServiceKeyring final : public Keyring {
  public:
    SecretServiceKeyring(Scope scope, std::chrono::milliseconds bound)
        : m_scope(scope.attribute()), m_bound(bound) {}

    // Reading the default collection's alias is the cheapest call the service must answer
    // itself.
    Result<void> available() override {
        const Clock::time_point deadline = Clock::now() + m_bound;
        auto service = connect(deadline);
        if (!service) return fail(service.error());
        return call<void>(
            deadline,
            [service = *service](GCancellable* cancellable, GAsyncReadyCallback callback,
                                 gpointer data) {
                call_service(service, secret_service_path, "org.freedesktop.Secret.Service",
                             "ReadAlias", lib().g_variant_new("(s)", "default"), "(o)", cancellable,
                             callback, data);
            },
            [](GObject* source, GAsyncResult* result) -> Result<void> {
                auto reply = service_reply(source, result);
                if (!reply) return fail(reply.error());
                lib().g_variant_unref(*reply);
                return {};
            });
    }

    Result<void> store(std::string_view root, std::string_view key) override {
        const Clock::time_point deadline = Clock::now() + m_bound;
        if (auto service = connect(deadline); !service) return fail(service.error());
        const Attributes attributes = make_attributes({m_scope, std::string(root)});
        const std::string label = entry_label(root);
        const std::string secret(key);
        return call<void>(
            deadline,
            [attributes, label, secret](GCancellable* cancellable, GAsyncReadyCallback callback,
                                        gpointer data) {
                lib().secret_password_storev(entry_schema(), attributes.get(),
                                             SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             secret.c_str(), cancellable, callback, data);
            },
            [](GObject*, GAsyncResult* result) -> Result<void> {
                GError* error = nullptr;
                if (lib().secret_password_store_finish(result, &error)) return {};
                if (error == nullptr) return fail(std::string(locked_message));
                return fail(failure(error));
            });
    }

    Result<std::optional<std::string>> look_up(std::string_view root) override {
        const Clock::time_point deadline = Clock::now() + m_bound;
        auto found = find(deadline, {m_scope, std::string(root)});
        if (!found) return fail(found.error());
        auto entries = read_secrets(deadline, *found);
        if (!entries) return fail(entries.error());
        if (entries->empty()) return std::nullopt;
        return std::move(entries->front().key);
    }

    Result<bool> forget(std::string_view root) override {
        const Clock::time_point deadline = Clock::now() + m_bound;
        auto found = find(deadline, {m_scope, std::string(root)});
        if (!found) return fail(found.error());
        for (const Item& item : *found) {
            if (auto removed = remove(deadline, item.path); !removed) return fail(removed.error());
        }
        return !found->empty();
    }

    Result<std::vector<Entry>> list() override {
        const Clock::time_point deadline = Clock::now() + m_bound;
        auto found = find(deadline, {m_scope, std::nullopt});
        if (!found) return fail(found.error());
        auto entries = read_secrets(deadline, *found);
        if (entries) std::ranges::sort(*entries, {}, &Entry::root);
        return entries;
    }

  private:
    // The items that are ours for `wanted`. Locked ones are unlocked first if they can
    // be; one still locked fails the search, since leaving it out would answer "no key"
    // for a key that is there. An item the service matched whose attributes are not the
    // ones asked for is not ours, and is left out.
    Result<std::vector<Item>> find(Clock::time_point deadline, const Wanted& wanted) {
        auto paths = search(deadline, wanted);
        if (!paths) return fail(paths.error());
        auto& [unlocked, locked] = *paths;
        if (unlocked.size() + locked.size() > max_entries)
            return fail(std::string(too_many_message));
        if (!locked.empty()) {
            if (auto opened = unlock(deadline, locked); !opened) return fail(opened.error());
            unlocked.insert(unlocked.end(), locked.begin(), locked.end());
        }
        std::vector<Item> found;
        for (const std::string& path : unlocked) {
            auto root = root_if_wanted(deadline, path, wanted);
            if (!root) return fail(root.error());
            if (*root) found.push_back({path, std::move(**root)});
        }
        return found;
    }

    struct Paths {
        std::vector<std::string> unlocked;
        std::vector<std::string> locked;
    };

    // Asked of the service directly, not through libsecret, which would drop the name of
    // the error the service answered.
    Result<Paths> search(Clock::time_point deadline, const Wanted& wanted) {
        auto service = connect(deadline);
        if (!service) return fail(service.error());
        return call<Paths>(
            deadline,
            [service = *service, wanted](GCancellable* cancellable, GAsyncReadyCallback callback,
                                         gpointer data) {
                GVariantBuilder* attributes = lib().g_variant_builder_new(variant_type("a{ss}"));
                lib().g_variant_builder_add(attributes, "{ss}", "scope", wanted.scope.c_str());
                if (wanted.root)
                    lib().g_variant_builder_add(attributes, "{ss}", "root", wanted.root->c_str());
                call_service(service, secret_service_path, "org.freedesktop.Secret.Service",
                             "SearchItems", lib().g_variant_new("(a{ss})", attributes), "(aoao)",
                             cancellable, callback, data);
                lib().g_variant_builder_unref(attributes);
            },
            [](GObject* source, GAsyncResult* result) -> Result<Paths> {
                auto reply = service_reply(source, result);
                if (!reply) return fail(reply.error());
                gchar** unlocked = nullptr;
                gchar** locked = nullptr;
                lib().g_variant_get(*reply, "(^ao^ao)", &unlocked, &locked);
                lib().g_variant_unref(*reply);
                return Paths{take_paths(unlocked), take_paths(locked)};
            });
    }

    Result<void> unlock(Clock::time_point deadline, const std::vector<std::string>& paths) {
        SecretService* service = m_service.get();
        return call<void>(
            deadline,
            [service, paths](GCancellable* cancellable, GAsyncReadyCallback callback,
                             gpointer data) {
                auto array = path_array(paths);
                lib().secret_service_unlock_dbus_paths(service, array.data(), cancellable, callback,
                                                       data);
            },
            [service, count = paths.size()](GObject*, GAsyncResult* result) -> Result<void> {
                gchar** unlocked = nullptr;
                GError* error = nullptr;
                const gint opened = lib().secret_service_unlock_dbus_paths_finish(
                    service, result, &unlocked, &error);
                lib().g_strfreev(unlocked);
                if (error != nullptr) return fail(failure(error));
                if (opened < 0 || static_cast<std::size_t>(opened) < count)
                    return fail(std::string(locked_message));
                return {};
            });
    }

    // The item's root when its attributes are the ones asked for, read from the item
    // itself: the service's matching is not taken on trust.
    Result<std::optional<std::string>> root_if_wanted(Clock::time_point deadline,
                                                      const std::string& path,
                                                      const Wanted& wanted) {
        SecretService* service = m_service.get();
        return call<std::optional<std::string>>(
            deadline,
            [service, path](GCancellable* cancellable, GAsyncReadyCallback callback,
                            gpointer data) {
                call_service(
                    service, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                    lib().g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), "(v)",
                    cancellable, callback, data);
            },
            [wanted](GObject* source, GAsyncResult* result) -> Result<std::optional<std::string>> {
                auto reply = service_reply(source, result);
                if (!reply) return fail(reply.error());
                GVariant* attributes = nullptr;
                lib().g_variant_get(*reply, "(v)", &attributes);
                lib().g_variant_unref(*reply);
                std::optional<std::string> root = wanted_root(attributes, wanted);
                lib().g_variant_unref(attributes);
                return root;
            });
    }

    static std::optional<std::string> wanted_root(GVariant* attributes, const Wanted& wanted) {
        if (!lib().g_variant_is_of_type(attributes, variant_type("a{ss}"))) return std::nullopt;
        const auto value = [&](const char* name) -> std::optional<std::string> {
            const gchar* text = nullptr;
            if (!lib().g_variant_lookup(attributes, name, "&s", &text)) return std::nullopt;
            return std::string(text);
        };
        // Not asked for (a locked collection would match none), but an item of another
        // program's schema is not ours even when its attributes look like ours.
        if (auto schema = value("xdg:schema"); schema && *schema != entry_schema()->name)
            return std::nullopt;
        auto root = value("root");
        if (value("scope") != wanted.scope || !root || (wanted.root && root != wanted.root))
            return std::nullopt;
        return root;
    }

    // The keys of `found`, read in one call. An item whose secret is not text was not
    // written by us: left out.
    Result<std::vector<Entry>> read_secrets(Clock::time_point deadline,
                                            const std::vector<Item>& found) {
        if (found.empty()) return std::vector<Entry>{};
        SecretService* service = m_service.get();
        std::vector<std::string> paths;
        for (const Item& item : found) paths.push_back(item.path);
        return call<std::vector<Entry>>(
            deadline,
            [service, paths](GCancellable* cancellable, GAsyncReadyCallback callback,
                             gpointer data) {
                auto array = path_array(paths);
                lib().secret_service_get_secrets_for_dbus_paths(service, array.data(), cancellable,
                                                                callback, data);
            },
            [service, found](GObject*, GAsyncResult* result) -> Result<std::vector<Entry>> {
                GError* error = nullptr;
                GHashTable* secrets =
                    lib().secret_service_get_secrets_for_dbus_paths_finish(service, result, &error);
                if (secrets == nullptr) return fail(failure(error));
                std::vector<Entry> entries;
                for (const Item& item : found) {
                    auto* value = static_cast<SecretValue*>(
                        lib().g_hash_table_lookup(secrets, item.path.c_str()));
                    const gchar* text =
                        value == nullptr ? nullptr : lib().secret_value_get_text(value);
                    if (text != nullptr) entries.push_back({item.root, text});
                }
                lib().g_hash_table_unref(secrets);
                return entries;
            });
    }

    Result<void> remove(Clock::time_point deadline, const std::string& path) {
        SecretService* service = m_service.get();
        return call<void>(
            deadline,
            [service, path](GCancellable* cancellable, GAsyncReadyCallback callback,
                            gpointer data) {
                lib().secret_service_delete_item_dbus_path(service, path.c_str(), cancellable,
                                                           callback, data);
            },
            [service](GObject*, GAsyncResult* result) -> Result<void> {
                GError* error = nullptr;
                if (lib().secret_service_delete_item_dbus_path_finish(service, result, &error))
                    return {};
                if (error == nullptr) return fail(std::string(locked_message));
                return fail(failure(error));
            });
    }

    // The service, reached once before `deadline`: libsecret loaded, a session bus found
    // (GLib would otherwise try to start one), and the service's proxy made. The session
    // that carries secrets is opened by the calls that carry them, and only then: its key
    // exchange is the dearest step of a call.
    Result<SecretService*> connect(Clock::time_point deadline) {
        if (SecretService* service = m_service.get()) return service;
        if (auto loaded = detail::load_library(); !loaded) return fail(loaded.error());
        // Registers libsecret's D-Bus error names before any reply is read, so that a locked
        // item's error arrives as one on every call, not only on libsecret's own.
        lib().secret_error_get_quark();
        if (!m_session_found) {
            auto session = call<void>(deadline, begin_session_check, finish_session_check);
            if (!session) return fail(session.error());
            m_session_found = true;
        }
        auto service = call<SecretService*>(
            deadline,
            [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                lib().secret_service_get(SECRET_SERVICE_NONE, cancellable, callback, data);
            },
            [](GObject*, GAsyncResult* result) -> Result<SecretService*> {
                GError* error = nullptr;
                SecretService* got = lib().secret_service_get_finish(result, &error);
                if (got == nullptr) return fail(failure(error, true));
                return got;
            });
        if (!service) return fail(service.error());
        return m_service.keep(*service);
    }

    template <class T>
    Result<T> call(Clock::time_point deadline, Begin begin, detail::Finish<T> finish) {
        return m_loop.call<T>(deadline, std::move(begin), std::move(finish),
                              std::string(no_response_message));
    }

    const std::string m_scope;
    const std::chrono::milliseconds m_bound;
    std::atomic<bool> m_session_found = false;
    // Before the loop, so that it is released once the loop has stopped.
    ServiceReference m_service;
    detail::GLibLoop m_loop;
};

// The home as the file system names it: through its links, without "." or a final "/"
// (a part that does not exist yet is taken as written).
std::filesystem::path canonical_home(const std::filesystem::path& home) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(home, error);
    if (error) canonical = std::filesystem::absolute(home, error).lexically_normal();
    if (!canonical.has_filename() && canonical.has_relative_path())
        canonical = canonical.parent_path();
    return canonical;
}

// A path's bytes as text that maps back to them: valid UTF-8 as it is, every other byte
// and "%" itself as "%" and two hexadecimal digits, so that two paths never share a value.
std::string escaped_path(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step step = decode_utf8_step(bytes, at);
        if (step.valid && bytes[at] != '%') {
            out.append(bytes.substr(at, step.length));
            at += step.length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

}  // namespace

std::string Scope::attribute() const {
    return test_home ? "test:" + escaped_path(canonical_home(*test_home).native()) : "user";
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
