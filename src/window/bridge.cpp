#include <memory>
#include <string>
#include <utility>

#include "desktop/desktop.h"
#include "window/compat.h"
#include "window/parts.h"

namespace ferrolink::window {

namespace {

// The page's Promise for one request, kept alive until its answer is delivered.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)),
          m_context(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(m_reply);
        g_object_unref(m_context);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const Result<Json>& result) {
        if (result) {
            compat::reply_with_json(m_reply, m_context, to_compact_json(*result));
        } else {
            compat::reply_with_error(m_reply, result.error());
        }
    }

  private:
    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

struct Delivery {
    std::shared_ptr<PendingReply> reply;
    Result<Json> result;
};

// Answers from worker threads reach the page from the main thread, where WebKit
// lives; an answer given on the main thread is delivered at once.
void deliver_on_main_thread(std::shared_ptr<PendingReply> reply, Result<Json> result) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) {
            auto* delivery = static_cast<Delivery*>(data);
            delivery->reply->answer(delivery->result);
            return G_SOURCE_REMOVE;
        },
        new Delivery{std::move(reply), std::move(result)},
        +[](gpointer data) { delete static_cast<Delivery*>(data); });
}

Result<desktop::Request> decode_message(JSCValue* message) {
    char* text = jsc_value_to_json(message, 0);
    if (text == nullptr) return fail("请求应为 JSON 对象");
    auto parsed = parse_json_strict(text);
    g_free(text);
    if (!parsed) return fail(parsed.error());
    return desktop::decode_request(*parsed);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto& dispatcher = *static_cast<desktop::Dispatcher*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    auto request = decode_message(message);
    if (!request) {
        pending->answer(fail(request.error()));
        return TRUE;
    }
    // The reference moves into the delivery, so the reply is only ever let go on
    // the main thread, whichever thread answers.
    dispatcher.dispatch(request->cmd, request->args,
                        [pending = std::move(pending)](Result<Json> result) mutable {
                            deliver_on_main_thread(std::move(pending), std::move(result));
                        });
    return TRUE;
}

}  // namespace

void connect_bridge(WebKitUserContentManager* manager, desktop::Dispatcher& dispatcher) {
    compat::register_message_handler(manager, on_message, &dispatcher);
}

}  // namespace ferrolink::window
