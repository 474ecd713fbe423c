// The RapidJSON peer of the strict JSON edit, byte-exact as ours is: one SAX
// pass of RapidJSON's reader over the whole text (UTF-8 validated, numbers kept
// as text, as our tree keeps them) notes where the members the edit names lie,
// from the input stream's Tell() offsets; then the new bytes are spliced in and
// every other byte is copied as it was. Set "model", remove "apiKeyHelper", set
// the 26 variables in "env" (in place or appended after its last member),
// remove env.AWS_PROFILE. A repeated name: the last one is set, the others
// removed, as ours does. New values are written by RapidJSON's Writer.
//   rapidjson_peer INPUT REPEATS [OUTPUT]

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit_values.h"
#include "side_by_side/driver.h"

namespace {

using ferrolink::bench::environment;

constexpr std::string_view model_value = "bench-model-2";
constexpr int no_name = -1;

// The names the edit looks for, as indices: at the root, and within "env"
// (0-25 the variables, 26 AWS_PROFILE).
enum RootName { Model, ApiKeyHelper, Env };
constexpr int aws_profile = static_cast<int>(environment.size());

int root_name(std::string_view key) {
    if (key == "model") return Model;
    if (key == "apiKeyHelper") return ApiKeyHelper;
    if (key == "env") return Env;
    return no_name;
}

int env_name(std::string_view key) {
    if (key == "AWS_PROFILE") return aws_profile;
    const auto found = std::ranges::lower_bound(environment, key, {},
                                                [](const auto& entry) { return entry.first; });
    if (found == environment.end() || found->first != key) return no_name;
    return static_cast<int>(found - environment.begin());
}

// The end of the string token that opens at `quote`.
std::size_t string_end(std::string_view text, std::size_t quote) {
    std::size_t at = quote + 1;
    while (text[at] != '"') at += text[at] == '\\' ? 2 : 1;
    return at + 1;
}

// One member as the offsets show it: `begin` is where the previous value (or the
// opening brace) ends, so [begin, value_end) holds the comma before the member,
// its spacing, key, colon and value.
struct Member {
    std::size_t begin = 0;
    std::size_t key_begin = 0;
    std::size_t value_end = 0;
    int name = no_name;
    bool holds_new_value = false;  // a string equal to the one the edit sets
};

struct Object {
    std::vector<Member> members;
    std::size_t open = 0;  // after "{"
    bool found = false;
};

// The SAX handler: depth 1 is the root object's members, depth 2 within the
// last "env" those of that object. The reader reports a string or a number
// with the stream still at its first byte, and a bracket or literal after it.
struct Locator : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Locator> {
    Locator(std::string_view text, const rapidjson::StringStream& stream)
        : text(text), stream(stream) {}

    bool StartObject() {
        ++depth;
        if (depth == 1) {
            root.found = true;
            root.open = stream.Tell();
            last_end = root.open;
        } else if (depth == 2 && root.members.back().name == Env) {
            env = Object{{}, stream.Tell(), true};
            in_env = true;
            last_end = env.open;
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return end_container(); }
    bool StartArray() {
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType) { return end_container(); }

    bool Key(const char* key_text, rapidjson::SizeType length, bool) {
        const std::string_view key(key_text, length);
        if (depth == 1) {
            root.members.push_back({last_end, stream.Tell(), 0, root_name(key)});
        } else if (depth == 2 && in_env) {
            env.members.push_back({last_end, stream.Tell(), 0, env_name(key)});
        }
        return true;
    }

    bool String(const char* value_text, rapidjson::SizeType length, bool) {
        const std::string_view value(value_text, length);
        if (depth == 1 && root.members.back().name == Model) {
            root.members.back().holds_new_value = value == model_value;
        } else if (depth == 2 && in_env) {
            Member& member = env.members.back();
            member.holds_new_value = member.name >= 0 && member.name < aws_profile &&
                                     value == environment[member.name].second;
        }
        return tracked() ? value_done(string_end(text, stream.Tell())) : true;
    }
    bool RawNumber(const char*, rapidjson::SizeType length, bool) {
        return tracked() ? value_done(stream.Tell() + length) : true;
    }
    bool Default() { return tracked() ? value_done(stream.Tell()) : true; }

    bool end_container() {
        if (depth == 2 && in_env) in_env = false;
        --depth;
        return tracked() ? value_done(stream.Tell()) : true;
    }

    // Inside the root object or the "env" being read.
    bool tracked() const { return depth == 1 || (depth == 2 && in_env); }

    bool value_done(std::size_t end) {
        (depth == 1 ? root : env).members.back().value_end = end;
        last_end = end;
        return true;
    }

    std::string_view text;
    const rapidjson::StringStream& stream;
    int depth = 0;
    bool in_env = false;
    std::size_t last_end = 0;
    Object root;
    Object env;
};

struct Splice {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skip_space(const std::string& text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

std::size_t value_begin(const std::string& text, const Member& member) {
    const std::size_t colon = skip_space(text, string_end(text, member.key_begin));
    return skip_space(text, colon + 1);
}

std::string quoted(std::string_view value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    return {buffer.GetString(), buffer.GetSize()};
}

// The blanks that open the line `offset` lies on.
std::string_view line_indent(const std::string& text, std::size_t offset) {
    std::size_t start = offset;
    while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
    std::size_t end = start;
    while (end < offset && (text[end] == ' ' || text[end] == '\t')) ++end;
    return std::string_view(text).substr(start, end - start);
}

// Removes members[index] with the comma and spacing before it; the first member
// takes the comma and spacing after it instead, so the next keeps the first's place.
void remove(const std::string& text, const std::vector<Member>& members, std::size_t index,
            std::vector<Splice>& splices) {
    const Member& member = members[index];
    if (index > 0) {
        splices.push_back({member.begin, member.value_end, {}});
    } else if (members.size() > 1) {
        splices.push_back({member.key_begin, members[1].key_begin, {}});
    } else {
        splices.push_back({member.begin, member.value_end, {}});
    }
}

// The last member called `name` gets `value` (unless it holds it already), the
// earlier ones are removed; true when there was one.
bool set(const std::string& text, const std::vector<Member>& members, int name,
         std::string_view value, std::vector<Splice>& splices) {
    std::optional<std::size_t> last;
    for (std::size_t i = members.size(); i > 0; --i) {
        if (members[i - 1].name != name) continue;
        if (!last) {
            last = i - 1;
        } else {
            remove(text, members, i - 1, splices);
        }
    }
    if (!last) return false;
    const Member& member = members[*last];
    if (!member.holds_new_value) {
        splices.push_back({value_begin(text, member), member.value_end, quoted(value)});
    }
    return true;
}

void remove_all(const std::string& text, const std::vector<Member>& members, int name,
                std::vector<Splice>& splices) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].name == name) remove(text, members, i, splices);
    }
}

// The new members go after the object's last one, each on a line of its own at
// that member's indentation, in the order of the edit.
void append(const Object& object, const std::string& added, std::vector<Splice>& splices) {
    if (added.empty()) return;
    splices.push_back({object.members.back().value_end, object.members.back().value_end, added});
}

std::string member_text(std::string_view indent, std::string_view name, std::string_view value) {
    return ",\n" + std::string(indent) + quoted(name) + ": " + quoted(value);
}

ferrolink::bench::EditResult edit(const std::string& text) {
    rapidjson::StringStream stream(text.c_str());
    Locator locator(text, stream);
    rapidjson::Reader reader;
    constexpr unsigned flags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (!reader.Parse<flags>(stream, locator) || stream.Tell() != text.size()) {
        return std::unexpected(reader.HasParseError()
                                   ? rapidjson::GetParseError_En(reader.GetParseErrorCode())
                                   : "a NUL byte in the text");
    }
    if (!locator.root.found || locator.root.members.empty()) {
        return std::unexpected("the peer edits a non-empty object only");
    }
    if (!locator.env.found || locator.env.members.empty()) {
        return std::unexpected("the peer edits a non-empty \"env\" object only");
    }
    const Object& root = locator.root;
    const Object& env = locator.env;
    std::vector<Splice> splices;
    remove_all(text, root.members, ApiKeyHelper, splices);
    remove_all(text, env.members, aws_profile, splices);
    std::string root_added;
    if (!set(text, root.members, Model, model_value, splices)) {
        const std::string_view indent = line_indent(text, root.members.back().key_begin);
        root_added = member_text(indent, "model", model_value);
    }
    std::string env_added;
    const std::string_view env_indent = line_indent(text, env.members.back().key_begin);
    for (std::size_t i = 0; i < environment.size(); ++i) {
        const auto& [name, value] = environment[i];
        if (!set(text, env.members, static_cast<int>(i), value, splices)) {
            env_added += member_text(env_indent, name, value);
        }
    }
    append(env, env_added, splices);
    append(root, root_added, splices);

    std::ranges::sort(splices, {},
                      [](const Splice& splice) { return std::pair(splice.begin, splice.end); });
    std::string out;
    out.reserve(text.size() + env_added.size() + root_added.size() + 256);
    std::size_t copied = 0;
    for (const Splice& splice : splices) {
        // A removed first member and the one after it share the spacing between them.
        out.append(text, copied, std::max(splice.begin, copied) - copied);
        out += splice.text;
        copied = std::max(copied, splice.end);
    }
    out.append(text, copied);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    return ferrolink::bench::run_driver(argc, argv,
                                        "rapidjson-" RAPIDJSON_VERSION_STRING "-sax-splice", edit);
}
