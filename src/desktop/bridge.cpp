#include "desktop/bridge.h"

#include <mutex>
#include <string>

namespace ferrolink::desktop {

namespace {

class AnswerWriter {
public:
    explicit AnswerWriter(std::ostream& out) : m_out(out) {}

    void answer(const Json& id, const Result<Json>& result) {
        Json line = Json::object();
        line["id"] = id;
        if (result) {
            line["ok"] = *result;
        } else {
            line["error"] = result.error();
        }
        const std::string text = to_compact_json(line);
        std::lock_guard lock(m_mutex);
        m_out << text << '\n' << std::flush;
    }

private:
    std::mutex m_mutex;
    std::ostream& m_out;
};

// The id is echoed even when the rest of the request is refused, so the caller
// can tell which request the refusal answers.
Json id_of(const Json& message) {
    if (message.is_object() && message.contains("id")) return message["id"];
    return nullptr;
}

void serve_line(Dispatcher& dispatcher, AnswerWriter& writer, const std::string& line) {
    auto message = parse_json_strict(line);
    if (!message) {
        writer.answer(nullptr, fail(message.error()));
        return;
    }
    auto request = decode_request(*message);
    if (!request) {
        writer.answer(id_of(*message), fail(request.error()));
        return;
    }
    dispatcher.dispatch(request->cmd, request->args,
                        [&writer, id = request->id](Result<Json> result) {
                            writer.answer(id, result);
                        });
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

Result<Request> decode_request(const Json& message) {
    auto reader = ObjectReader::open(message, "");
    if (!reader) return fail("请求应为 JSON 对象");
    Request request;
    if (auto id = reader->any("id")) request.id = **id;
    auto cmd = reader->string("cmd");
    if (!cmd) return fail(cmd.error());
    request.cmd = *cmd;
    request.args = Json::object();
    if (reader->has("args")) request.args = **reader->any("args");
    if (auto done = reader->finish(); !done) return fail(done.error());
    return request;
}

void serve_bridge(Dispatcher& dispatcher, std::istream& in, std::ostream& out) {
    AnswerWriter writer(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!is_blank(line)) serve_line(dispatcher, writer, line);
    }
    dispatcher.wait_idle();
}

}  // namespace ferrolink::desktop
