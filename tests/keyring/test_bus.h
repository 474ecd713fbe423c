// A D-Bus bus of the test's own, with no service that D-Bus could start: on it the test
// can take the Secret Service's name and never answer a call made to it, or start a
// GNOME Keyring whose unlock prompts can never be shown.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ferrolink_process.h"

namespace ferrolink::testing {

/// A connection of the test's own to the bus at `address`; nothing (and a failed test)
/// when there is no bus there.
GDBusConnection* connect_to_bus(const std::string& address);
/// Takes org.freedesktop.secrets for `connection`, failing the test if another holds it.
void take_secret_service_name(GDBusConnection* connection);

class TestBus {
  public:
    /// Starts dbus-daemon with its socket in a directory of its own below /tmp, short
    /// enough for a socket's path.
    TestBus();
    /// Stops the daemons, which ends every connection to the bus.
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    std::string address() const { return m_address; }
    /// Takes org.freedesktop.secrets; every method call to it is dropped unanswered.
    void own_secret_service_name();
    /// Starts a GNOME Keyring on the bus, unlocked with a throw-away password.
    void start_keyring();
    /// Stops it and starts it again without the password, as after a restart or an SSH
    /// login: the login keyring is loaded from disk, locked.
    void restart_keyring_locked();
    /// Locks its default collection, as a screen lock does.
    void lock_keyring();

  private:
    void start_keyring_daemon(bool unlocked);
    void stop_keyring();

    std::filesystem::path m_dir;
    std::unique_ptr<Child> m_daemon;
    std::unique_ptr<Child> m_keyring;
    std::string m_address;
    GDBusConnection* m_owner = nullptr;
};

}  // namespace ferrolink::testing
