#include "desktop/bridge.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace ferrolink::desktop {

namespace {

// Far above the largest request the page sends (a selection of 200 models with
// its options and a 4 KiB key stays under 100 KiB).
constexpr std::size_t max_request_bytes = 4 * 1024 * 1024;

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

// A request refused for a key repeated deep inside it still has the id it was
// sent with, unless a key is repeated among its own members (the id among them).
Json readable_id(std::string_view line) {
    auto reading = read_json(line);
    if (!reading || reading->repeated_at_top) return nullptr;
    return id_of(reading->value);
}

void serve_line(Dispatcher& dispatcher, AnswerWriter& writer, const std::string& line) {
    auto message = parse_json_strict(line);
    if (!message) {
        writer.answer(readable_id(line), fail(message.error()));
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

enum class LineRead { Complete, TooLong, EndOfInput };

// Reads up to the next line feed or the end of input. A line past the limit is
// read to its end without being kept, so it costs time but never memory.
LineRead read_line(std::streambuf& input, std::string& line) {
    using Traits = std::streambuf::traits_type;
    line.clear();
    bool too_long = false;
    for (int c = input.sbumpc(); c != Traits::eof(); c = input.sbumpc()) {
        if (c == '\n') return too_long ? LineRead::TooLong : LineRead::Complete;
        if (too_long) continue;
        if (line.size() == max_request_bytes) {
            too_long = true;
            line.clear();
            continue;
        }
        line += Traits::to_char_type(c);
    }
    if (too_long) return LineRead::TooLong;
    return line.empty() ? LineRead::EndOfInput : LineRead::Complete;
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
    for (auto read = read_line(*in.rdbuf(), line); read != LineRead::EndOfInput;
         read = read_line(*in.rdbuf(), line)) {
        if (read == LineRead::TooLong) {
            writer.answer(nullptr, fail("请求超过 4 MiB 的大小限制"));
        } else if (!is_blank(line)) {
            serve_line(dispatcher, writer, line);
        }
    }
    dispatcher.wait_idle();
}

}  // namespace ferrolink::desktop
