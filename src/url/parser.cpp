/*
 * Turns a URL string, with an optional base URL, into a Url by means of a state machine. run()
 * hands the byte at m_pointer to the method of the current state, then moves on by one, up to and
 * including the end of the input; a state that wants its successor to see the same byte steps the
 * pointer back first. The states write into m_url and share m_buffer for the text being read. The
 * scheme has to be settled before the later parts, because m_special decides what counts as a
 * slash. A refusal leaves its message in m_error and ends the run.
 */
#include <algorithm>
#include <array>

#include "url/detail.h"
#include "url/url.h"

// URL Standard: the basic URL parser, without state override (this system never
// sets a single component of an existing URL) and always in UTF-8.
namespace ferrolink::url {

namespace {

using namespace detail;

// Bytes reach the states as 0 to 255, so -1 cannot be mistaken for one, not even for 0xFF.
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

// The code points that end a run of ordinary ones in a state (see next_run).
class StopSet {
  public:
    constexpr StopSet() = default;
    constexpr explicit StopSet(std::string_view stops) {
        for (char c : stops) add(c);
    }
    // The cast keeps the index within 0 to 255 where char is signed; a byte such as 0xC3 would
    // otherwise give a negative one.
    constexpr void add(char c) { m_stops[static_cast<unsigned char>(c)] = true; }
    constexpr bool contains(char c) const { return m_stops[static_cast<unsigned char>(c)]; }

  private:
    std::array<bool, 256> m_stops{};
};

// Everything but the code points a scheme is made of.
constexpr StopSet scheme_stops = [] {
    StopSet stops;
    for (int c = 0; c < 256; ++c) {
        bool in_scheme = is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
        if (!in_scheme) stops.add(static_cast<char>(c));
    }
    return stops;
}();
// The backslash is in this set and the next two for every scheme, though it is a delimiter for
// special ones alone. For the others the run merely stops early and the state then takes the
// backslash as an ordinary byte.
constexpr StopSet userinfo_stops("@/?#\\");
constexpr StopSet host_stops(":[]/?#\\");
constexpr StopSet path_stops("/?#\\");
constexpr StopSet opaque_path_stops("?# ");
constexpr StopSet query_stops("#");
constexpr StopSet no_stops("");

// Serves a single run(), which moves the result or the message out. The base is not owned and has
// to outlive that call.
class Parser {
  public:
    Parser(std::string_view input, const Url* base)
        : m_input(clean_input(input, m_storage)), m_base(base) {}

    Result<Url> run() {
        for (;;) {
            if (!step(c())) return fail(std::move(m_error));
            if (m_pointer >= size()) return std::move(m_url);
            ++m_pointer;
        }
    }

  private:
    // Signed, so that an m_pointer of -1 compares as less; against an unsigned size it would count
    // as past the end.
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(m_input.size()); }
    int c() const {
        return m_pointer >= 0 && m_pointer < size()
                   ? static_cast<unsigned char>(m_input[static_cast<std::size_t>(m_pointer)])
                   : eof;
    }
    // The pointer must not be negative here. At the end of the input the result is empty.
    std::string_view from_pointer() const {
        return m_input.substr(static_cast<std::size_t>(m_pointer));
    }
    bool remaining_starts_with(char expected) const {
        return m_pointer + 1 < size() &&
               m_input[static_cast<std::size_t>(m_pointer + 1)] == expected;
    }
    // The code points after the current one, up to the first of `stops` or the
    // end; the pointer moves onto the last of them. States take runs of ordinary
    // code points at once this way, which gives the same result as one by one.
    std::string_view next_run(const StopSet& stops) {
        // If the next byte is a stop or there is none, the run is empty and the pointer stays
        // where it is.
        auto start = static_cast<std::size_t>(m_pointer + 1);
        std::size_t end = start;
        while (end < m_input.size() && !stops.contains(m_input[end])) ++end;
        m_pointer = static_cast<std::ptrdiff_t>(end) - 1;
        return m_input.substr(start, end - start);
    }
    // Returns false so that a state can record the message and stop in one statement.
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
            case State::SchemeStart:
                return scheme_start(c);
            case State::Scheme:
                return scheme(c);
            case State::NoScheme:
                return no_scheme(c);
            case State::SpecialRelativeOrAuthority:
                return special_relative_or_authority(c);
            case State::PathOrAuthority:
                return path_or_authority(c);
            case State::Relative:
                return relative(c);
            case State::RelativeSlash:
                return relative_slash(c);
            case State::SpecialAuthoritySlashes:
                return special_authority_slashes(c);
            case State::SpecialAuthorityIgnoreSlashes:
                return special_authority_ignore_slashes(c);
            case State::Authority:
                return authority(c);
            case State::Host:
                return host(c);
            case State::Port:
                return port(c);
            case State::File:
                return file(c);
            case State::FileSlash:
                return file_slash(c);
            case State::FileHost:
                return file_host(c);
            case State::PathStart:
                return path_start(c);
            case State::Path:
                return path(c);
            case State::OpaquePath:
                return opaque_path(c);
            case State::Query:
                return query(c);
            case State::Fragment:
                return fragment(c);
        }
        return true;
    }

    // The buffer of the two scheme states is always the input up to the
    // pointer, so it is only written out (lower-cased) once the scheme ends.
    bool scheme_start(int c) {
        if (is_ascii_alpha(c)) {
            m_state = State::Scheme;
        } else {
            m_state = State::NoScheme;
            // At the first byte this leaves -1, which run() raises to 0 before a byte is read
            // again.
            --m_pointer;
        }
        return true;
    }

    bool scheme(int c) {
        if (c != eof && !scheme_stops.contains(static_cast<char>(c))) {
            next_run(scheme_stops);
        } else if (c == ':') {
            std::string_view buffer = m_input.substr(0, static_cast<std::size_t>(m_pointer));
            m_url.scheme = to_ascii_lower(buffer);
            m_special = is_special_scheme(m_url.scheme);
            if (m_url.scheme == "file") {
                m_state = State::File;
            } else if (m_special && m_base && m_base->scheme == m_url.scheme) {
                m_state = State::SpecialRelativeOrAuthority;
            } else if (m_special) {
                m_state = State::SpecialAuthoritySlashes;
            } else if (remaining_starts_with('/')) {
                m_state = State::PathOrAuthority;
                // Steps over the slash seen by looking ahead. Nothing is lost, because the path
                // state writes the slash before each segment itself: "foo:/bar" gets the path
                // "/bar".
                ++m_pointer;
            } else {
                m_url.has_opaque_path = true;
                m_state = State::OpaquePath;
            }
        } else {
            // Not a scheme after all: start over from the first code point.
            m_state = State::NoScheme;
            // run() adds one, so reading resumes at 0. A reference such as "a/b" comes this way,
            // as its slash cannot be part of a scheme.
            m_pointer = -1;
        }
        return true;
    }

    bool no_scheme(int c) {
        // An opaque path has no segments to resolve against, so such a base accepts a fragment and
        // nothing else: "#x" on "mailto:a" gives "mailto:a#x".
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
        // Comes before is_slash(), which depends on m_special.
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

    // Whether an "@" comes before the end of the authority that starts here.
    bool authority_has_at_sign() const {
        // Looks ahead without moving the pointer. A backslash does not end the authority of a
        // scheme that is not special, so the loop goes on past it there.
        for (auto i = static_cast<std::size_t>(m_pointer); i < m_input.size(); ++i) {
            if (!userinfo_stops.contains(m_input[i])) continue;
            if (m_input[i] == '@') return true;
            if (ends_authority(static_cast<unsigned char>(m_input[i]))) return false;
        }
        return false;
    }

    bool authority(int c) {
        // The first two conditions confine the scan to the start of the authority; it is not
        // repeated for later bytes.
        if (!m_at_sign_seen && m_buffer.empty() && !authority_has_at_sign()) {
            // Without credentials this state would only collect the authority
            // and come back here: go on to the host at once.
            m_state = State::Host;
            --m_pointer;
            return true;
        }
        if (c == '@') {
            // A second "@" shows that the earlier one belonged to the credentials. In "a@b@h" the
            // buffer is "b" by then, and the username grows from "a" to "a%40b".
            if (m_at_sign_seen) m_buffer.insert(0, "%40");
            m_at_sign_seen = true;
            take_userinfo();
        } else if (ends_authority(c)) {
            if (m_at_sign_seen && m_buffer.empty())
                return refuse(std::string(missing_host_message));
            // The bytes since the last "@" are host and port after all, so they are read again.
            // The extra one allows for the increment in run(): in "u@h/" the pointer goes from 3
            // to 1, then to 2, the "h". This needs the size of the buffer, so clearing it comes
            // after.
            m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
            m_buffer.clear();
            m_state = State::Host;
        } else {
            m_buffer.push_back(static_cast<char>(c));
            m_buffer += next_run(userinfo_stops);
        }
        return true;
    }

    void take_userinfo() {
        for (char code_point : m_buffer) {
            // The first colon separates, later ones are part of the password. The flag outlives
            // the call, so that "u:p@q@h" adds its second piece to the password, "p%40q".
            if (code_point == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            std::string& target = m_password_token_seen ? m_url.password : m_url.username;
            percent_encode_byte(target, static_cast<unsigned char>(code_point),
                                EncodeSet::Userinfo);
        }
        m_buffer.clear();
    }

    bool take_host(std::string_view text, State next) {
        auto parsed = parse_host(text, !m_special);
        if (!parsed) return refuse(std::move(parsed.error()));
        m_url.host = std::move(*parsed);
        m_state = next;
        return true;
    }

    // The host state's buffer is always a stretch of the input as it stands, so
    // it is kept as the position where that stretch starts.
    std::string_view host_buffer() const {
        if (!m_host_start) return {};
        return m_input.substr(*m_host_start, static_cast<std::size_t>(m_pointer) - *m_host_start);
    }

    bool host(int c) {
        // Inside brackets colons belong to an IPv6 address: the host of "[::1]:80" ends at the
        // colon after "]".
        if (c == ':' && !m_inside_brackets) {
            if (host_buffer().empty()) return refuse(std::string(missing_host_message));
            return take_host(host_buffer(), State::Port);
        }
        if (ends_authority(c)) {
            // Taken before the pointer moves, because host_buffer() reaches up to the pointer.
            std::string_view buffer = host_buffer();
            --m_pointer;
            // An empty host is refused here for special schemes; for the others parse_host()
            // decides.
            if (m_special && buffer.empty()) return refuse(std::string(missing_host_message));
            return take_host(buffer, State::PathStart);
        }
        if (!m_host_start) m_host_start = static_cast<std::size_t>(m_pointer);
        if (c == '[') m_inside_brackets = true;
        if (c == ']') m_inside_brackets = false;
        next_run(host_stops);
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
        // A file URL starts with an empty host rather than none; the base or the input may replace
        // it.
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
        if (!take_host(m_buffer, State::PathStart)) return false;
        // Cleared only now, because take_host() reads the buffer through a view.
        m_buffer.clear();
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
            percent_encode(m_buffer, next_run(path_stops), EncodeSet::Path);
            return true;
        }
        bool slash = is_slash(c);
        // The segment in m_buffer is complete. Since a slash is written before a segment and not
        // after it, a dot segment in last place has to add one: "/a/b/.." gives "/a/", but
        // "/a/../c" gives "/c".
        if (is_double_dot_segment(m_buffer)) {
            shorten_path();
            if (!slash) m_url.path += '/';
        } else if (is_single_dot_segment(m_buffer)) {
            if (!slash) m_url.path += '/';
        } else {
            // Only the first segment of a file path can be a drive, and "C|" is stored as "C:".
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
        // The path is a bare drive such as "/C:", which ".." must not remove.
        if (m_url.scheme == "file" && path.size() == 3 &&
            is_normalized_windows_drive_letter(first_segment(path))) {
            return;
        }
        // "/a/b" becomes "/a", and "/a" becomes empty. An empty path has no slash and stays as it
        // is.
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
            bool before_query_or_fragment =
                remaining_starts_with('?') || remaining_starts_with('#');
            // Of several spaces only the last is encoded: "a", two spaces and "?x" give the path
            // "a %20".
            m_url.path += before_query_or_fragment ? "%20" : " ";
        } else if (c != eof) {
            percent_encode_byte(m_url.path, static_cast<unsigned char>(c), EncodeSet::C0Control);
            percent_encode(m_url.path, next_run(opaque_path_stops), EncodeSet::C0Control);
        }
        return true;
    }

    bool query(int c) {
        if (c == '#') {
            begin_fragment();
        } else if (c != eof) {
            EncodeSet set = m_special ? EncodeSet::SpecialQuery : EncodeSet::Query;
            // The query has a value here, because this state is entered through begin_query()
            // alone.
            percent_encode_byte(*m_url.query, static_cast<unsigned char>(c), set);
            percent_encode(*m_url.query, next_run(query_stops), set);
        }
        return true;
    }

    bool fragment(int c) {
        if (c != eof) {
            percent_encode_byte(*m_url.fragment, static_cast<unsigned char>(c),
                                EncodeSet::Fragment);
            percent_encode(*m_url.fragment, next_run(no_stops), EncodeSet::Fragment);
        }
        return true;
    }

    // Has to be declared before m_input: members are initialised in this order, and the
    // constructor passes it to clean_input() to obtain m_input.
    std::string m_storage;
    std::string_view m_input;
    const Url* m_base;
    Url m_url;
    State m_state = State::SchemeStart;
    // Empty whenever one state hands over to another, except that file_host() passes a drive
    // letter on to path().
    std::string m_buffer;
    // Index of the current byte, from -1 after a step back at the start up to size() at the end.
    std::ptrdiff_t m_pointer = 0;
    bool m_special = false;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    std::optional<std::size_t> m_host_start;
    bool m_password_token_seen = false;
    unsigned m_port_value = 0;
    std::string m_error;
};

}  // namespace

// The base may be null, in which case an input without a scheme is refused.
Result<Url> parse(std::string_view input, const Url* base) {
    return Parser(input, base).run();
}

}  // namespace ferrolink::url
