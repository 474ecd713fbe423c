#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "common/result.h"

namespace ferrolink {

/// A value behind a mutex that is marked failed for good when work on it ends
/// with an unexpected fault (an exception) while the lock is held; every later
/// use answers `failed_message` instead of touching a value that may be half-changed.
template <class T>
class Guarded {
  public:
    Guarded(T value, std::string failed_message)
        : m_value(std::move(value)), m_failed_message(std::move(failed_message)) {}

    /// Runs `work(T&)` under the lock and answers its result, or the failed message.
    /// A fault thrown by `work` marks the value failed and is passed on unchanged.
    template <class Work>
    auto with(Work&& work) -> Result<std::invoke_result_t<Work, T&>> {
        std::lock_guard lock(m_mutex);
        if (m_failed) return fail(m_failed_message);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work, T&>>) {
                std::forward<Work>(work)(m_value);
                return {};
            } else {
                return std::forward<Work>(work)(m_value);
            }
        } catch (...) {
            m_failed = true;
            throw;
        }
    }

  private:
    std::mutex m_mutex;
    bool m_failed = false;
    T m_value;
    std::string m_failed_message;
};

}  // namespace ferrolink
