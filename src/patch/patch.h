#pragma once

// The vocabulary shared by the configuration engines: key paths, the five
// operation lists of a patch and the order they run in, the error type with its
// user-facing texts, and the text rules (UTF-8, line and column) both engines use.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "common/json_locate.h"
#include "common/result.h"
#include "common/text_range.h"
#include "common/utf8.h"

namespace ferrolink::patch {

/// A key inside a document: literal segments, never split on "." or unescaped.
/// The empty path is the document root.
class KeyPath {
  public:
    KeyPath() = default;
    KeyPath(std::initializer_list<std::string_view> segments);
    explicit KeyPath(std::span<const std::string_view> segments);
    explicit KeyPath(std::span<const std::string> segments);

    /// A copy with `key` appended.
    KeyPath child(std::string_view key) const;

    const std::vector<std::string>& segments() const { return m_segments; }
    bool is_root() const { return m_segments.empty(); }
    /// Segments joined with "." (env.ANTHROPIC_MODEL), or "<root>"; for messages only.
    std::string display() const;

    friend bool operator==(const KeyPath&, const KeyPath&) = default;

  private:
    std::vector<std::string> m_segments;
};

}  // namespace ferrolink::patch

template <>
struct std::hash<ferrolink::patch::KeyPath> {
    std::size_t operator()(const ferrolink::patch::KeyPath& path) const noexcept;
};

namespace ferrolink::patch {

/// The only errors a patch produces. `display()` is the user-facing message.
struct LiveWriteError {
    struct Parse {
        std::size_t line = 0;
        std::size_t column = 0;
        std::filesystem::path file;
        std::string message;
    };
    struct WrongType {
        /// "对象" for JSON, "表" for TOML.
        std::string_view expected;
        std::filesystem::path file;
        KeyPath key;
    };
    struct Io {
        std::string error;
        std::filesystem::path file;
    };

    std::variant<Parse, WrongType, Io> detail;

    std::string display() const;
};

template <class T>
using LiveResult = std::expected<T, LiveWriteError>;

inline std::unexpected<LiveWriteError> fail_live(auto detail) {
    return std::unexpected(LiveWriteError{std::move(detail)});
}

/// A patch applied to a file's current contents (`std::nullopt` when the file
/// does not exist). Pure: reads and writes no files; the path is for messages.
class LivePatch {
  public:
    virtual ~LivePatch() = default;
    virtual LiveResult<std::string> apply(const std::filesystem::path& file,
                                          std::optional<std::string_view> contents) const = 0;
};

/// A 1-based line and column; the column counts Unicode scalar values, not bytes.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

/// Line = 1 + line feeds before `offset`; column = 1 + characters since the last one.
TextPosition position_of(std::string_view text, std::size_t offset);

/// Where reading a file stopped, as messages name it: "{file} 第 {line} 行第 {column} 列".
/// `skipped` characters cut from the front of the text before it was read (byte-order
/// marks) are counted back on the first line.
std::string location_text(const std::filesystem::path& file, TextPosition position,
                          std::size_t skipped = 0);

/// The bytes as text, or `Parse` "不是 UTF-8 文本" at the first invalid byte.
LiveResult<std::string_view> decode_utf8(const std::filesystem::path& file, std::string_view bytes);

/// How a client reads its JSON settings file before parsing it.
enum class SettingsDialect {
    /// Strict JSON (Claude Code, Claude desktop): blank once the byte-order marks are
    /// set apart is an empty object.
    Json,
    /// VS Code's JSON with comments: only a file blank as a whole is an empty object,
    /// so byte-order marks before nothing reach the parser, which refuses them.
    Jsonc,
};

/// A settings file's text as its parser takes it.
struct SettingsText {
    /// Every leading byte-order mark: the client skips them all, and so do we.
    std::string_view marks;
    /// The rest of the text; "{}" for an absent or blank file.
    std::string_view document;

    /// The marks as characters, for `location_text`.
    std::size_t skipped() const;
};

/// The one reading of a settings file's leading byte-order marks and blank content;
/// the preview and the import both go through it, so they agree on every file.
SettingsText settings_text(std::optional<std::string_view> contents, SettingsDialect dialect);

/// Where the values at `paths` are written in the text of a strict JSON settings file
/// (a blank file and leading byte-order marks allowed); nothing when it is not one.
std::optional<std::vector<TextRange>> locate_settings_values(std::string_view text,
                                                             std::span<const JsonPath> paths);

/// The message for edited text that is not UTF-8.
inline constexpr std::string_view encoding_error = "配置编码错误。";

/// `patch` applied to `contents`, the text of `file` as read (none: absent); a
/// failure is its user-facing message.
Result<std::string> patched_text(const LivePatch& patch, const std::filesystem::path& file,
                                 const std::optional<std::string>& contents);

/// A pure test on a key name, deciding which keys a clear scope removes.
using KeyPredicate = std::function<bool(std::string_view key)>;

struct ClearScope {
    /// The container to clear; may be the root.
    KeyPath path;
    KeyPredicate accepts;
};

template <class Value>
struct KeyValue {
    KeyPath path;
    Value value;
};

template <class Value>
struct ValueRemoval {
    KeyPath path;
    std::vector<Value> values;
};

/// The five lists of a patch, always applied in this order. Paths in `sets` are
/// owned: clear scopes, removals and value removals never remove them.
template <class Value>
struct PatchLists {
    std::vector<ClearScope> clear_scopes;
    std::vector<KeyPath> removals;
    std::vector<KeyValue<Value>> sets;
    std::vector<KeyValue<Value>> defaults;
    std::vector<ValueRemoval<Value>> value_removals;

    /// The paths of `sets`, held by reference: the lists outlive every look-up,
    /// and a copy of each path would cost more than the look-ups.
    using OwnedPaths = std::unordered_set<std::reference_wrapper<const KeyPath>, std::hash<KeyPath>,
                                          std::equal_to<KeyPath>>;

    OwnedPaths owned_paths() const {
        OwnedPaths owned;
        owned.reserve(sets.size());
        for (const auto& set : sets) owned.insert(set.path);
        return owned;
    }
};

/// What an engine supplies so that the shared walks and `apply_lists` can run on
/// its documents. `Container` is the engine's keyed container (a JSON object, a
/// TOML table); `Value` is what the patch lists hold.
template <class E>
concept PatchEngine = requires(E& engine, typename E::Container& container, typename E::Node& node,
                               std::string_view key, const typename E::Value& value) {
    { E::container_name } -> std::convertible_to<std::string_view>;
    { engine.member(container, key) } -> std::same_as<typename E::Node*>;
    { engine.as_container(node) } -> std::same_as<typename E::Container*>;
    { engine.append_container(container, key) } -> std::same_as<typename E::Container&>;
    { engine.keys(container) } -> std::same_as<std::vector<std::string>>;
    engine.remove(container, key);
    engine.set(container, key, value);
    engine.insert(container, key, value);
    { engine.equals(node, value) } -> std::same_as<bool>;
};

inline constexpr std::string_view root_path_message =
    "patch paths must name a key, not the document root";

namespace detail {

template <PatchEngine E>
LiveResult<typename E::Container*> walk(E& engine, typename E::Container& root,
                                        std::span<const std::string> path,
                                        const std::filesystem::path& file, bool ensure) {
    typename E::Container* container = &root;
    for (std::size_t depth = 0; depth < path.size(); ++depth) {
        typename E::Node* node = engine.member(*container, path[depth]);
        if (node == nullptr) {
            if (!ensure) return nullptr;
            container = &engine.append_container(*container, path[depth]);
            continue;
        }
        container = engine.as_container(*node);
        if (container == nullptr) {
            return fail_live(
                LiveWriteError::WrongType{E::container_name, file, KeyPath(path.first(depth + 1))});
        }
    }
    return container;
}

}  // namespace detail

/// Find: walks `path` from `root` through existing keys. Absent (nullptr) when a
/// segment is missing; `WrongType` naming the prefix whose value is not a container.
template <PatchEngine E>
LiveResult<typename E::Container*> find_container(E& engine, typename E::Container& root,
                                                  std::span<const std::string> path,
                                                  const std::filesystem::path& file) {
    return detail::walk(engine, root, path, file, false);
}

/// Ensure: walks `path`, appending an empty container for every missing segment.
template <PatchEngine E>
LiveResult<typename E::Container*> ensure_container(E& engine, typename E::Container& root,
                                                    std::span<const std::string> path,
                                                    const std::filesystem::path& file) {
    return detail::walk(engine, root, path, file, true);
}

namespace detail {

template <class Value>
std::optional<LiveWriteError::Io> root_path_in(const PatchLists<Value>& lists,
                                               const std::filesystem::path& file) {
    auto names_root = [](const auto& entry) { return entry.path.is_root(); };
    bool any = std::ranges::any_of(lists.removals, &KeyPath::is_root) ||
               std::ranges::any_of(lists.sets, names_root) ||
               std::ranges::any_of(lists.defaults, names_root) ||
               std::ranges::any_of(lists.value_removals, names_root);
    if (!any) return std::nullopt;
    return LiveWriteError::Io{std::string(root_path_message), file};
}

inline std::span<const std::string> parent_of(const KeyPath& path) {
    return std::span(path.segments()).first(path.segments().size() - 1);
}

}  // namespace detail

/// Runs the five lists on the document whose root container is `root`, in their
/// fixed order; the first error stops the run. The caller parses before and
/// renders after.
template <PatchEngine E>
LiveResult<void> apply_lists(E& engine, typename E::Container& root,
                             const PatchLists<typename E::Value>& lists,
                             const std::filesystem::path& file) {
    if (auto error = detail::root_path_in(lists, file)) return fail_live(*error);
    const auto owned = lists.owned_paths();

    for (const auto& scope : lists.clear_scopes) {
        auto container = find_container(engine, root, scope.path.segments(), file);
        if (!container) return std::unexpected(container.error());
        if (*container == nullptr) continue;
        for (const auto& key : engine.keys(**container)) {
            if (!scope.accepts(key)) continue;
            const KeyPath child = scope.path.child(key);
            if (!owned.contains(child)) engine.remove(**container, key);
        }
    }
    for (const auto& path : lists.removals) {
        if (owned.contains(path)) continue;
        auto parent = find_container(engine, root, detail::parent_of(path), file);
        if (!parent) return std::unexpected(parent.error());
        if (*parent != nullptr) engine.remove(**parent, path.segments().back());
    }
    for (const auto& set : lists.sets) {
        auto parent = ensure_container(engine, root, detail::parent_of(set.path), file);
        if (!parent) return std::unexpected(parent.error());
        engine.set(**parent, set.path.segments().back(), set.value);
    }
    for (const auto& fallback : lists.defaults) {
        auto parent = ensure_container(engine, root, detail::parent_of(fallback.path), file);
        if (!parent) return std::unexpected(parent.error());
        const auto& key = fallback.path.segments().back();
        if (engine.member(**parent, key) == nullptr) engine.insert(**parent, key, fallback.value);
    }
    for (const auto& removal : lists.value_removals) {
        if (owned.contains(removal.path)) continue;
        auto parent = find_container(engine, root, detail::parent_of(removal.path), file);
        if (!parent) return std::unexpected(parent.error());
        if (*parent == nullptr) continue;
        const auto& key = removal.path.segments().back();
        typename E::Node* current = engine.member(**parent, key);
        if (current == nullptr) continue;
        auto matches = [&](const auto& value) { return engine.equals(*current, value); };
        if (std::ranges::any_of(removal.values, matches)) engine.remove(**parent, key);
    }
    return {};
}

}  // namespace ferrolink::patch
