#include "keyring/glib_loop.h"

#include <future>

#include "keyring/library.h"

namespace ferrolink::keyring::detail {

namespace {

// How long the calls still running when the keyring goes away may take to end once
// cancelled; a cancelled D-Bus call ends at once, so this is only a safety net.
constexpr guint drain_milliseconds = 500;

gboolean run_work(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

struct GLibLoop::Pending {
    GLibLoop* loop;
    std::function<void(GObject*, GAsyncResult*)> complete;
    GCancellable* cancellable = lib().g_cancellable_new();
    std::promise<void> ended;

    ~Pending() { lib().g_object_unref(cancellable); }
};

void GLibLoop::start() {
    m_context = lib().g_main_context_new();
    m_loop = lib().g_main_loop_new(m_context, FALSE);
    m_thread = std::thread([this] {
        // Asynchronous calls deliver their results to the context that was the
        // thread's default when they began.
        lib().g_main_context_push_thread_default(m_context);
        lib().g_main_loop_run(m_loop);
        drain();
        lib().g_main_context_pop_thread_default(m_context);
    });
}

void GLibLoop::post(std::function<void()> work) {
    lib().g_main_context_invoke_full(m_context, G_PRIORITY_DEFAULT, run_work,
                                     new std::function<void()>(std::move(work)), delete_work);
}

bool GLibLoop::run(Clock::time_point deadline, Begin begin,
                   std::function<void(GObject*, GAsyncResult*)> complete) {
    std::call_once(m_started, [this] { start(); });
    auto pending = std::make_shared<Pending>();
    pending->loop = this;
    pending->complete = std::move(complete);
    auto ended = pending->ended.get_future();
    post([this, pending, begin = std::move(begin)] {
        m_active.insert(pending);
        // The callback owns one reference until it has run, however late.
        begin(pending->cancellable, on_ready, new std::shared_ptr<Pending>(pending));
    });
    if (ended.wait_until(deadline) == std::future_status::ready) return true;
    lib().g_cancellable_cancel(pending->cancellable);
    return false;
}

void GLibLoop::on_ready(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<Pending>> reference(
        static_cast<std::shared_ptr<Pending>*>(data));
    const std::shared_ptr<Pending>& pending = *reference;
    pending->complete(source, result);
    pending->loop->m_active.erase(pending);
    pending->ended.set_value();
}

void GLibLoop::drain() {
    // A copy: a call may end, and leave the set, while it is being cancelled.
    const auto active = m_active;
    for (const auto& pending : active) lib().g_cancellable_cancel(pending->cancellable);
    bool expired = false;
    GSource* timer = lib().g_timeout_source_new(drain_milliseconds);
    lib().g_source_set_callback(
        timer,
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    lib().g_source_attach(timer, m_context);
    while (!m_active.empty() && !expired) lib().g_main_context_iteration(m_context, TRUE);
    lib().g_source_destroy(timer);
    lib().g_source_unref(timer);
}

GLibLoop::~GLibLoop() {
    if (m_context == nullptr) return;
    post([this] { lib().g_main_loop_quit(m_loop); });
    m_thread.join();
    lib().g_main_loop_unref(m_loop);
    lib().g_main_context_unref(m_context);
}

}  // namespace ferrolink::keyring::detail
