#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/result.h"

namespace ferrolink::keyring::detail {

using Clock = std::chrono::steady_clock;

/// Starts one asynchronous GLib call with the cancellable, callback and user data given.
using Begin = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

/// Reads the outcome of a finished call from its GAsyncResult.
template <class T>
using Finish = std::function<Result<T>(GObject* source, GAsyncResult* result)>;

/// A GLib main context on a thread of its own, started on first use. Every call
/// begins and ends there, so a caller can stop waiting for one at its deadline (the
/// call is then cancelled) without leaving GLib in the middle of anything.
class GLibLoop {
  public:
    GLibLoop() = default;
    /// Cancels what is still running, lets it end briefly, and stops the thread.
    ~GLibLoop();
    GLibLoop(const GLibLoop&) = delete;
    GLibLoop& operator=(const GLibLoop&) = delete;

    /// The outcome of one call, or `late` when the deadline passes first.
    template <class T>
    Result<T> call(Clock::time_point deadline, Begin begin, Finish<T> finish,
                   const std::string& late) {
        auto outcome = std::make_shared<std::optional<Result<T>>>();
        const bool in_time =
            run(deadline, std::move(begin),
                [outcome, finish = std::move(finish)](GObject* source, GAsyncResult* result) {
                    outcome->emplace(finish(source, result));
                });
        if (!in_time) return fail(late);
        return std::move(**outcome);
    }

  private:
    struct Pending;

    /// Whether the call completed before the deadline; `complete` runs on the loop's thread.
    bool run(Clock::time_point deadline, Begin begin,
             std::function<void(GObject*, GAsyncResult*)> complete);
    void start();
    void post(std::function<void()> work);
    void drain();
    static void on_ready(GObject* source, GAsyncResult* result, gpointer data);

    std::once_flag m_started;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::thread m_thread;
    /// The calls begun and not yet ended; touched on the loop's thread only.
    std::set<std::shared_ptr<Pending>> m_active;
};

}  // namespace ferrolink::keyring::detail
