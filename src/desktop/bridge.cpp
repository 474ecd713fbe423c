#include "desktop/bridge.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_grammar.h"

namespace ferrolink::desktop {

namespace {

// Far above the largest request the page sends (a selection of 200 models with
// its options and a 4 KiB key stays under 100 KiB).
constexpr std::size_t max_request_bytes = 4 * 1024 * 1024;

// A caller may send requests without reading the answers. While this many answers
// are owed, or their requests add up to this many bytes, no more input is read, so
// the requests held waiting stay few whatever the caller does.
constexpr std::size_t max_owed_answers = 64;
constexpr std::size_t max_owed_request_bytes = 16 * 1024 * 1024;

// Writes the answers, one line each, and keeps count of those still owed.
class AnswerWriter {
  public:
    /// An answer to come, for a request of `bytes`.
    struct Owed {
        std::size_t bytes;
    };

    explicit AnswerWriter(std::ostream& out) : m_out(out) {}

    /// Returns once fewer answers are owed than the limits allow.
    void wait_for_room() {
        std::unique_lock lock(m_owed_mutex);
        m_room.wait(lock, [this] {
            return m_owed_answers < max_owed_answers && m_owed_bytes < max_owed_request_bytes;
        });
    }

    Owed owe(std::size_t request_bytes) {
        std::lock_guard lock(m_owed_mutex);
        ++m_owed_answers;
        m_owed_bytes += request_bytes;
        return {request_bytes};
    }

    // `id` is JSON text: the id exactly as the request wrote it.
    void answer(Owed owed, std::string_view id, const Result<Json>& result) {
        Json body = Json::object();
        if (result) {
            body["ok"] = *result;
        } else {
            body["error"] = result.error();
        }
        // {"ok":…} becomes {"id":<id>,"ok":…}.
        const std::string text =
            "{\"id\":" + std::string(id) + "," + to_compact_json(body).substr(1);
        {
            std::lock_guard lock(m_out_mutex);
            m_out << text << '\n' << std::flush;
        }
        {
            std::lock_guard lock(m_owed_mutex);
            --m_owed_answers;
            m_owed_bytes -= owed.bytes;
        }
        m_room.notify_one();
    }

  private:
    std::mutex m_out_mutex;
    std::ostream& m_out;
    std::mutex m_owed_mutex;
    std::condition_variable m_room;
    std::size_t m_owed_answers = 0;
    std::size_t m_owed_bytes = 0;
};

// Finds the text of the "id" member of a top-level object: a number that no double
// holds exactly (an id past 2^64, or one written 1.0) must come back as it was sent,
// or the caller could not pair the answer with its request.
class IdFinder {
  public:
    explicit IdFinder(std::string_view text) : m_text(text) {}
    std::optional<std::string_view> id() const { return m_id; }

    void begin_object(std::size_t at) { open(at); }
    void end_object(std::size_t at) { close(at); }
    void begin_array(std::size_t at) { open(at); }
    void end_array(std::size_t at) { close(at); }
    void colon(std::size_t) {}
    void comma(std::size_t) {}
    void key(std::size_t begin, std::size_t end, bool escaped) {
        if (m_depth != 1) return;
        const std::string_view inner = m_text.substr(begin + 1, end - begin - 2);
        m_in_id = escaped ? json_grammar::decode_string(inner) == "id" : inner == "id";
    }
    void string(std::size_t begin, std::size_t end, bool) { member_value(begin, end); }
    bool number(std::size_t begin, std::size_t end, bool) {
        member_value(begin, end);
        return true;
    }
    void literal(std::size_t begin, std::size_t end, json_grammar::Literal) {
        member_value(begin, end);
    }

  private:
    void open(std::size_t at) {
        if (m_depth == 1 && m_in_id) m_id_begin = at;
        ++m_depth;
    }
    void close(std::size_t at) {
        --m_depth;
        member_value(m_id_begin, at + 1);
    }
    // A value at the top level: the id when the key before it was "id".
    void member_value(std::size_t begin, std::size_t end) {
        if (m_depth != 1) return;
        if (m_in_id && !m_id) m_id = m_text.substr(begin, end - begin);
        m_in_id = false;
    }

    std::string_view m_text;
    std::size_t m_depth = 0;
    bool m_in_id = false;
    std::size_t m_id_begin = 0;
    std::optional<std::string_view> m_id;
};

// The id to answer with, as JSON text: the request's own, even when the rest of it is
// refused, so the caller can tell which request the refusal answers; null when it has
// none that can be known (not JSON, or a key repeated among its own members).
std::string id_text(std::string_view line) {
    auto reading = read_json(line);
    if (!reading || reading->repeated_at_top || !reading->value.is_object()) return "null";
    IdFinder finder(line);
    if (json_grammar::Grammar(line, {}, finder).run() || !finder.id()) return "null";
    return std::string(*finder.id());
}

void serve_line(Dispatcher& dispatcher, AnswerWriter& writer, const std::string& line) {
    const AnswerWriter::Owed owed = writer.owe(line.size());
    const std::string id = id_text(line);
    auto message = parse_json_strict(line);
    if (!message) {
        writer.answer(owed, id, fail(message.error()));
        return;
    }
    auto request = decode_request(*message);
    if (!request) {
        writer.answer(owed, id, fail(request.error()));
        return;
    }
    dispatcher.dispatch(request->cmd, request->args, [&writer, owed, id](Result<Json> result) {
        writer.answer(owed, id, result);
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
    for (;;) {
        writer.wait_for_room();
        const LineRead read = read_line(*in.rdbuf(), line);
        if (read == LineRead::EndOfInput) break;
        if (read == LineRead::TooLong) {
            writer.answer(writer.owe(0), "null", fail("请求超过 4 MiB 的大小限制"));
        } else if (!is_blank(line)) {
            serve_line(dispatcher, writer, line);
        }
    }
    dispatcher.wait_idle();
}

}  // namespace ferrolink::desktop
