/*
 * Runs a private dbus-daemon in a temporary directory and fills the Secret Service name on it with
 * either a silent connection or a real gnome-keyring-daemon. The constructor writes the bus
 * configuration, starts the daemon and reads back the address it prints; the connections, the
 * keyring's environment and the command-line tools then use that address. The silent owner and the
 * keyring want the same name, so a test picks one of them. Locking needs a keyring that is already
 * running. Teardown goes from the clients to the bus and then to the directory that holds their
 * files.
 */
#include "test_bus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace ferrolink::testing {

namespace {

// A session bus that lets anyone own any name and starts no service on demand.
std::string bus_config(const std::filesystem::path& dir) {
    // With `unix:dir=` the daemon picks a socket name inside `dir`, so the real address is known
    // only once it prints it. No service directory is listed, which is why a call to an unowned
    // name fails instead of starting a program.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           dir.string() +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// A GDBus filter owns the message it is given: returning it passes it on, returning null swallows
// it, and then the reference has to be released here. Only incoming method calls are swallowed, so
// replies such as the one to RequestName still arrive.
GDBusMessage* drop_method_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

// Blocks, without a time limit, until `name` has no owner. The watch also reports a name that is
// unowned from the start, so the loop ends in that case too. If the connection fails, the test is
// already marked as failed and there is nothing to wait for.
void wait_until_unowned(const std::string& address, const char* name) {
    GMainContext* context = g_main_context_new();
    // The watch delivers its callbacks to the context that is the thread's default when it is set
    // up, so this must come before it; the loop below runs that same context.
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = connect_to_bus(address);
    bool vanished = connection == nullptr;
    const guint watch = vanished ? 0
                                 : g_bus_watch_name_on_connection(
                                       connection, name, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                       [](GDBusConnection*, const gchar*, gpointer flag) {
                                           *static_cast<bool*>(flag) = true;
                                       },
                                       &vanished, nullptr);
    while (!vanished) g_main_context_iteration(context, TRUE);
    // The watch goes before its connection and before the context it reports to, since its
    // callback writes to the local `vanished`.
    if (watch != 0) g_bus_unwatch_name(watch);
    if (connection != nullptr) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace

TestBus::TestBus() {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char dir[] = "/tmp/ferrolink-bus-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
    m_dir = dir;
    const auto config = m_dir / "bus.conf";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the daemon reads it.
    std::ofstream(config) << bus_config(m_dir);
    int address_pipe[2];
    if (::pipe2(address_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    m_daemon = std::make_unique<Child>(
        Command({program_on_path("dbus-daemon"), "--config-file=" + config.string(), "--nofork",
                 "--print-address=1"},
                Variables{}),
        Streams{.out = address_pipe[1]});
    ::close(address_pipe[1]);
    // Reading up to the newline also waits for the daemon to listen. A daemon that exits early
    // gives end of file and an empty address, provided this process has closed its own write end
    // first.
    std::FILE* printed = ::fdopen(address_pipe[0], "r");
    for (int c; (c = std::fgetc(printed)) != EOF && c != '\n';)
        m_address.push_back(static_cast<char>(c));
    std::fclose(printed);
    if (m_address.empty())
        ADD_FAILURE() << "dbus-daemon printed no address (is the dbus package installed?)";
}

GDBusConnection* connect_to_bus(const std::string& address) {
    GError* error = nullptr;
    // This is a private connection, not GLib's shared one, so the caller must close and release
    // it. The message bus flag makes GDBus send the Hello call that a bus expects first.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    return connection;
}

void take_secret_service_name(GDBusConnection* connection) {
    GError* error = nullptr;
    // Without this flag a taken name would put the connection in the queue for it; with it the bus
    // answers at once with a code other than 1.
    constexpr guint32 do_not_queue = 4;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", do_not_queue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return;
    }
    guint32 outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    constexpr guint32 primary_owner = 1;
    EXPECT_EQ(outcome, primary_owner);
}

void TestBus::own_secret_service_name() {
    m_owner = connect_to_bus(m_address);
    ASSERT_NE(m_owner, nullptr);
    // Installed before the name is taken, so that no call can arrive while nothing drops it.
    g_dbus_connection_add_filter(m_owner, drop_method_calls, nullptr, nullptr);
    take_secret_service_name(m_owner);
}

void TestBus::start_keyring() {
    start_keyring_daemon(true);
}

void TestBus::restart_keyring_locked() {
    stop_keyring();
    // The bus notices the old daemon's end on its own time: the new one must not find
    // the name still taken, nor a call of the test reach the old one.
    wait_until_unowned(m_address, "org.freedesktop.secrets");
    // HOME is the same directory as before, so this daemon finds the keyring the first one wrote,
    // but gets no password for it.
    start_keyring_daemon(false);
}

void TestBus::start_keyring_daemon(bool unlocked) {
    // Its own home and runtime directory: a keyring daemon finds others through them.
    const auto runtime = m_dir / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::vector<std::string> environment = {
        "DBUS_SESSION_BUS_ADDRESS=" + m_address, "HOME=" + m_dir.string(),
        "XDG_RUNTIME_DIR=" + runtime.string(), "PATH=/usr/bin:/bin"};
    std::vector<std::string> argv = {"/usr/bin/gnome-keyring-daemon", "--foreground",
                                     "--components=secrets"};
    if (unlocked) argv.push_back("--unlock");
    // The daemon reads the password from its standard input up to end of file. Close-on-exec keeps
    // the write end out of the daemon, which would otherwise hold its own input open. The ten
    // bytes fit in the pipe's buffer, so the write does not wait for a reader.
    int password[2];
    if (::pipe2(password, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    m_keyring =
        std::make_unique<Child>(Command(std::move(argv), environment), Streams{.in = password[0]});
    ::close(password[0]);
    if (unlocked) {
        const std::string throw_away = "throw-away";
        EXPECT_EQ(::write(password[1], throw_away.data(), throw_away.size()),
                  static_cast<ssize_t>(throw_away.size()));
    }
    ::close(password[1]);
    // Ready once it owns its name.
    const std::string wait =
        "gdbus wait --address '" + m_address + "' --timeout 20 org.freedesktop.secrets";
    EXPECT_EQ(std::system(wait.c_str()), 0) << "gnome-keyring-daemon did not take its name";
}

void TestBus::stop_keyring() {
    // Harmless when no keyring was started, which lets the destructor call it in every case.
    m_keyring.reset();
}

void TestBus::lock_keyring() {
    // `--print-reply` makes dbus-send wait for the answer, so the call has been handled when this
    // returns, and an error reply gives a non-zero exit status.
    const std::string lock =
        "dbus-send --bus=" + m_address +
        " --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets"
        " org.freedesktop.Secret.Service.Lock"
        " array:objpath:/org/freedesktop/secrets/collection/login >/dev/null";
    EXPECT_EQ(std::system(lock.c_str()), 0);
}

TestBus::~TestBus() {
    stop_keyring();
    if (m_owner != nullptr) {
        g_dbus_connection_close_sync(m_owner, nullptr, nullptr);
        g_object_unref(m_owner);
    }
    // The bus goes after its clients, and the directory last, because the socket, the
    // configuration and the keyring's home are in it.
    m_daemon.reset();
    std::filesystem::remove_all(m_dir);
}

}  // namespace ferrolink::testing
