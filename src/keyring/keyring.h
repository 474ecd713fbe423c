#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

// API keys the user asked us to remember, kept in the operating system's keyring and
// never in a file of ours: one entry per station root, whose attributes hold nothing secret.
namespace ferrolink::keyring {

/// One kept key and the station root it belongs to.
struct Entry {
    std::string root;
    std::string key;
};

/// Whose entries a keyring sees: the user's, or those of one test home (`--home`).
/// The two never mix: every entry names its scope, and every search asks for one.
struct Scope {
    /// Nothing for the user's own entries.
    std::optional<std::filesystem::path> test_home;

    /// The value of the entries' "scope" attribute: "user", or "test:" and the home.
    std::string attribute() const;
};

/// The keyring's operations. Every one answers within a bound or with a message
/// saying why the keyring could not be used; none ever waits for a person.
class Keyring {
  public:
    virtual ~Keyring() = default;

    /// Nothing when keys can be kept, else the reason they cannot.
    virtual Result<void> available() = 0;
    /// Keeps `key` for `root`, replacing the key kept for it before.
    virtual Result<void> store(std::string_view root, std::string_view key) = 0;
    /// The key kept for `root`, or nothing when there is none.
    virtual Result<std::optional<std::string>> look_up(std::string_view root) = 0;
    /// Whether there was a key for `root` to forget.
    virtual Result<bool> forget(std::string_view root) = 0;
    /// Every kept key of this scope, ordered by root.
    virtual Result<std::vector<Entry>> list() = 0;
};

/// How long one call may take before it is answered as unresponsive.
inline constexpr std::chrono::milliseconds default_bound{5000};

/// The freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret, reached
/// on the D-Bus session bus the first time it is used.
std::unique_ptr<Keyring> secret_service(Scope scope,
                                        std::chrono::milliseconds bound = default_bound);

/// The label a person sees for an entry in the keyring's own manager: it names the
/// station's host (with its port, if the root has one).
std::string entry_label(std::string_view root);

}  // namespace ferrolink::keyring
