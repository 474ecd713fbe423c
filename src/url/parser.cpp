#include <algorithm>

#include "url/detail.h"
#include "url/url.h"

// URL Standard: the basic URL parser, without state override (this system never
// sets a single component of an existing URL) and always in UTF-8.
namespace ferrolink::url {

namespace {

using namespace detail;

constexpr int eof = -1;

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Parser steps 1 to 3: without leading and trailing C0 controls and spaces, and
// without any tab or newline. Ill-formed UTF-8 becomes U+FFFD, as the input would
// be as a scalar value string. Returns a view of `input` whenever that is enough.
std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    bool has_tab_or_newline = false;
    bool has_non_ascii = false;
    for (char c : input) {
        has_tab_or_newline |= is_tab_or_newline(c);
        has_non_ascii |= static_cast<unsigned char>(c) >= 0x80;
    }
    bool needs_repair = has_non_ascii && !is_valid_utf8(input);
    if (!has_tab_or_newline && !needs_repair) return input;
    for (char c : input) {
        if (!is_tab_or_newline(c)) storage.push_back(c);
    }
    if (needs_repair) storage = replace_invalid_utf8(storage);
    return storage;
}

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    return text.size() == 2 || text[2] == '/' || text[2] == '\\' || text[2] == '?' || text[2] == '#';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) return false;
    }
    return true;
}

bool is_single_dot_segment(std::string_view text) {
    return text == "." || equals_ignoring_case(text, "%2e");
}

bool is_double_dot_segment(std::string_view text) {
    return text == ".." || equals_ignoring_case(text, ".%2e") ||
           equals_ignoring_case(text, "%2e.") || equals_ignoring_case(text, "%2e%2e");
}

// The first segment of a path list serialised as "/a/b".
std::string_view first_segment(std::string_view path) {
    if (path.empty()) return {};
    return path.substr(1, path.find('/', 1) - 1);
}

class Parser {
public:
    Parser(std::string_view input, const Url* base) : m_input(clean_input(input, m_storage)), m_base(base) {}

    Result<Url> run() {
        for (;;) {
            if (!step(c())) return fail(std::move(m_error));
            if (m_pointer >= size()) return std::move(m_url);
            ++m_pointer;
        }
    }

private:
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(m_input.size()); }
    int c() const {
        return m_pointer >= 0 && m_pointer < size()
                   ? static_cast<unsigned char>(m_input[static_cast<std::size_t>(m_pointer)])
                   : eof;
    }
    std::string_view from_pointer() const { return m_input.substr(static_cast<std::size_t>(m_pointer)); }
    bool remaining_starts_with(char expected) const {
        return m_pointer + 1 < size() && m_input[static_cast<std::size_t>(m_pointer + 1)] == expected;
    }
    bool refuse(std::string message) {
        m_error = std::move(message);
        return false;
    }
    void set_scheme(std::string_view scheme) {
        m_url.scheme = scheme;
        m_special = is_special_scheme(scheme);
    }
    bool base_is_file() const { return m_base && m_base->scheme == "file"; }
    bool is_slash(int c) const { return c == '/' || (m_special && c == '\\'); }
    bool ends_authority(int c) const { return c == eof || is_slash(c) || c == '?' || c == '#'; }
    void begin_query() {
        m_url.query.emplace();
        m_state = State::Query;
    }
    void begin_fragment() {
        m_url.fragment.emplace();
        m_state = State::Fragment;
    }
    void take_authority_from_base() {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
    }

    bool step(int c) {
        switch (m_state) {
            case State::SchemeStart: return scheme_start(c);
            case State::Scheme: return scheme(c);
            case State::NoScheme: return no_scheme(c);
            case State::SpecialRelativeOrAuthority: return special_relative_or_authority(c);
            case State::PathOrAuthority: return path_or_authority(c);
            case State::Relative: return relative(c);
            case State::RelativeSlash: return relative_slash(c);
            case State::SpecialAuthoritySlashes: return special_authority_slashes(c);
            case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes(c);
            case State::Authority: return authority(c);
            case State::Host: return host(c);
            case State::Port: return port(c);
            case State::File: return file(c);
            case State::FileSlash: return file_slash(c);
            case State::FileHost: return file_host(c);
            case State::PathStart: return path_start(c);
            case State::Path: return path(c);
            case State::OpaquePath: return opaque_path(c);
            case State::Query: return query(c);
            case State::Fragment: return fragment(c);
        }
        return true;
    }

    bool scheme_start(int c) {
        if (is_ascii_alpha(c)) {
            m_buffer.push_back(ascii_lower(static_cast<char>(c)));
            m_state = State::Scheme;
        } else {
            m_state = State::NoScheme;
            --m_pointer;
        }
        return true;
    }

    bool scheme(int c) {
        if (c != eof && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
            m_buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
            set_scheme(m_buffer);
            m_buffer.clear();
            if (m_url.scheme == "file") {
                m_state = State::File;
            } else if (m_special && m_base && m_base->scheme == m_url.scheme) {
                m_state = State::SpecialRelativeOrAuthority;
            } else if (m_special) {
                m_state = State::SpecialAuthoritySlashes;
            } else if (remaining_starts_with('/')) {
                m_state = State::PathOrAuthority;
                ++m_pointer;
            } else {
                m_url.has_opaque_path = true;
                m_state = State::OpaquePath;
            }
        } else {
            // Not a scheme after all: start over from the first code point.
            m_buffer.clear();
            m_state = State::NoScheme;
            m_pointer = -1;
        }
        return true;
    }

    bool no_scheme(int c) {
        if (!m_base || (m_base->has_opaque_path && c != '#')) {
            return refuse(std::string(missing_scheme_message));
        }
        if (m_base->has_opaque_path) {
            set_scheme(m_base->scheme);
            m_url.path = m_base->path;
            m_url.has_opaque_path = true;
            m_url.query = m_base->query;
            begin_fragment();
            return true;
        }
        m_state = base_is_file() ? State::File : State::Relative;
        --m_pointer;
        return true;
    }

    bool special_relative_or_authority(int c) {
        if (c == '/' && remaining_starts_with('/')) {
            m_state = State::SpecialAuthorityIgnoreSlashes;
            ++m_pointer;
        } else {
            m_state = State::Relative;
            --m_pointer;
        }
        return true;
    }

    bool path_or_authority(int c) {
        if (c == '/') {
            m_state = State::Authority;
        } else {
            m_state = State::Path;
            --m_pointer;
        }
        return true;
    }

    bool relative(int c) {
        set_scheme(m_base->scheme);
        if (is_slash(c)) {
            m_state = State::RelativeSlash;
            return true;
        }
        take_authority_from_base();
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        if (c == '?') {
            begin_query();
        } else if (c == '#') {
            begin_fragment();
        } else if (c != eof) {
            m_url.query.reset();
            shorten_path();
            m_state = State::Path;
            --m_pointer;
        }
        return true;
    }

    bool relative_slash(int c) {
        if (m_special && is_slash(c)) {
            m_state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
            m_state = State::Authority;
        } else {
            take_authority_from_base();
            m_state = State::Path;
            --m_pointer;
        }
        return true;
    }

    bool special_authority_slashes(int c) {
        m_state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
            ++m_pointer;
        } else {
            --m_pointer;
        }
        return true;
    }

    bool special_authority_ignore_slashes(int c) {
        if (c != '/' && c != '\\') {
            m_state = State::Authority;
            --m_pointer;
        }
        return true;
    }

    bool authority(int c) {
        if (c == '@') {
            if (m_at_sign_seen) m_buffer.insert(0, "%40");
            m_at_sign_seen = true;
            take_userinfo();
        } else if (ends_authority(c)) {
            if (m_at_sign_seen && m_buffer.empty()) return refuse(std::string(missing_host_message));
            m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
            m_buffer.clear();
            m_state = State::Host;
        } else {
            m_buffer.push_back(static_cast<char>(c));
        }
        return true;
    }

    void take_userinfo() {
        for (char code_point : m_buffer) {
            if (code_point == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            std::string& target = m_password_token_seen ? m_url.password : m_url.username;
            percent_encode_byte(target, static_cast<unsigned char>(code_point), EncodeSet::Userinfo);
        }
        m_buffer.clear();
    }

    bool take_host(State next) {
        auto parsed = parse_host(m_buffer, !m_special);
        if (!parsed) return refuse(std::move(parsed.error()));
        m_url.host = std::move(*parsed);
        m_buffer.clear();
        m_state = next;
        return true;
    }

    bool host(int c) {
        if (c == ':' && !m_inside_brackets) {
            if (m_buffer.empty()) return refuse(std::string(missing_host_message));
            return take_host(State::Port);
        }
        if (ends_authority(c)) {
            --m_pointer;
            if (m_special && m_buffer.empty()) return refuse(std::string(missing_host_message));
            return take_host(State::PathStart);
        }
        if (c == '[') m_inside_brackets = true;
        if (c == ']') m_inside_brackets = false;
        m_buffer.push_back(static_cast<char>(c));
        return true;
    }

    bool port(int c) {
        if (c != eof && is_ascii_digit(c)) {
            // Every digit after the fifth makes the port too large (or is a
            // leading zero), so the value is clamped rather than overflowing.
            m_port_value = std::min(m_port_value * 10 + static_cast<unsigned>(c - '0'), 0x10000u);
            m_buffer.push_back(static_cast<char>(c));
            return true;
        }
        if (!ends_authority(c)) return refuse(std::string(invalid_port_message));
        if (!m_buffer.empty()) {
            if (m_port_value > 0xffff) return refuse(std::string(invalid_port_message));
            auto value = static_cast<std::uint16_t>(m_port_value);
            if (default_port(m_url.scheme) != value) m_url.port = value;
            m_buffer.clear();
        }
        m_state = State::PathStart;
        --m_pointer;
        return true;
    }

    bool file(int c) {
        set_scheme("file");
        m_url.host.emplace();
        if (c == '/' || c == '\\') {
            m_state = State::FileSlash;
            return true;
        }
        if (base_is_file()) {
            m_url.host = m_base->host;
            m_url.path = m_base->path;
            m_url.query = m_base->query;
            if (c == '?') {
                begin_query();
                return true;
            }
            if (c == '#') {
                begin_fragment();
                return true;
            }
            if (c == eof) return true;
            m_url.query.reset();
            if (starts_with_windows_drive_letter(from_pointer())) {
                m_url.path.clear();
            } else {
                shorten_path();
            }
        }
        m_state = State::Path;
        --m_pointer;
        return true;
    }

    bool file_slash(int c) {
        if (c == '/' || c == '\\') {
            m_state = State::FileHost;
            return true;
        }
        if (base_is_file()) {
            m_url.host = m_base->host;
            std::string_view base_drive = first_segment(m_base->path);
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                is_normalized_windows_drive_letter(base_drive)) {
                m_url.path += '/';
                m_url.path += base_drive;
            }
        }
        m_state = State::Path;
        --m_pointer;
        return true;
    }

    bool file_host(int c) {
        if (!(c == eof || c == '/' || c == '\\' || c == '?' || c == '#')) {
            m_buffer.push_back(static_cast<char>(c));
            return true;
        }
        --m_pointer;
        if (is_windows_drive_letter(m_buffer)) {
            // A drive letter is no host: the buffer carries it into the path state.
            m_state = State::Path;
            return true;
        }
        if (m_buffer.empty()) {
            m_url.host.emplace();
            m_state = State::PathStart;
            return true;
        }
        if (!take_host(State::PathStart)) return false;
        if (m_url.host == "localhost") m_url.host->clear();
        return true;
    }

    bool path_start(int c) {
        if (m_special) {
            m_state = State::Path;
            if (c != '/' && c != '\\') --m_pointer;
        } else if (c == '?') {
            begin_query();
        } else if (c == '#') {
            begin_fragment();
        } else if (c != eof) {
            m_state = State::Path;
            if (c != '/') --m_pointer;
        }
        return true;
    }

    bool path(int c) {
        if (c != eof && !is_slash(c) && c != '?' && c != '#') {
            percent_encode_byte(m_buffer, static_cast<unsigned char>(c), EncodeSet::Path);
            return true;
        }
        bool slash = is_slash(c);
        if (is_double_dot_segment(m_buffer)) {
            shorten_path();
            if (!slash) m_url.path += '/';
        } else if (is_single_dot_segment(m_buffer)) {
            if (!slash) m_url.path += '/';
        } else {
            if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(m_buffer)) {
                m_buffer[1] = ':';
            }
            m_url.path += '/';
            m_url.path += m_buffer;
        }
        m_buffer.clear();
        if (c == '?') begin_query();
        if (c == '#') begin_fragment();
        return true;
    }

    // URL Standard: shorten a URL's path.
    void shorten_path() {
        std::string& path = m_url.path;
        if (m_url.scheme == "file" && path.size() == 3 &&
            is_normalized_windows_drive_letter(first_segment(path))) {
            return;
        }
        std::size_t last_slash = path.rfind('/');
        if (last_slash != std::string::npos) path.resize(last_slash);
    }

    bool opaque_path(int c) {
        if (c == '?') {
            begin_query();
        } else if (c == '#') {
            begin_fragment();
        } else if (c == ' ') {
            // A space right before the query or fragment is encoded, so that the
            // path does not end in a space that a later edit would lose.
            bool before_query_or_fragment = remaining_starts_with('?') || remaining_starts_with('#');
            m_url.path += before_query_or_fragment ? "%20" : " ";
        } else if (c != eof) {
            percent_encode_byte(m_url.path, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        return true;
    }

    bool query(int c) {
        if (c == '#') {
            begin_fragment();
        } else if (c != eof) {
            percent_encode_byte(*m_url.query, static_cast<unsigned char>(c),
                                m_special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        return true;
    }

    bool fragment(int c) {
        if (c != eof) {
            percent_encode_byte(*m_url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        }
        return true;
    }

    std::string m_storage;
    std::string_view m_input;
    const Url* m_base;
    Url m_url;
    State m_state = State::SchemeStart;
    std::string m_buffer;
    std::ptrdiff_t m_pointer = 0;
    bool m_special = false;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
    unsigned m_port_value = 0;
    std::string m_error;
};

}  // namespace

Result<Url> parse(std::string_view input, const Url* base) { return Parser(input, base).run(); }

}  // namespace ferrolink::url
