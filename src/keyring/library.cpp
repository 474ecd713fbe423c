#include "keyring/library.h"

#include <dlfcn.h>

#include <string>

namespace ferrolink::keyring::detail {

namespace {

// The soname the package depends on (libsecret-1-0); GLib comes with it as its dependency,
// so a handle on it finds GLib's functions too.
constexpr const char* library_name = "libsecret-1.so.0";

Library loaded;

Result<void> load() {
    // Kept for the life of the process: GLib cannot be unloaded once it has started threads.
    void* handle = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return fail("系统钥匙串不可用：未能加载 " + std::string(library_name) + "（libsecret）。");
    Library found;
    std::string missing;
#define FERROLINK_KEYRING_RESOLVE(name)                                          \
    found.name = reinterpret_cast<decltype(found.name)>(::dlsym(handle, #name)); \
    if (found.name == nullptr && missing.empty()) missing = #name;
    FERROLINK_KEYRING_FUNCTIONS(FERROLINK_KEYRING_RESOLVE)
#undef FERROLINK_KEYRING_RESOLVE
    if (!missing.empty())
        return fail("系统钥匙串不可用：已安装的 libsecret 缺少 " + missing + "。");
    loaded = found;
    return {};
}

}  // namespace

Result<void> load_library() {
    static const Result<void> outcome = load();
    return outcome;
}

const Library& lib() {
    return loaded;
}

}  // namespace ferrolink::keyring::detail
