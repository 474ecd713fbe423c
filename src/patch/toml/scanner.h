#pragma once

// The lexical layer of the TOML 1.0 reader: strings, numbers and date-times.
// The reader uses it to check values where they stand; decoding runs it again
// over a value's own text to produce the decoded form.

#include <cstddef>
#include <string>
#include <string_view>

#include "patch/toml/nodes.h"
#include "patch/toml/toml.h"

namespace ferrolink::patch::toml::detail {

class Scanner {
  public:
    explicit Scanner(std::string_view text, std::size_t pos = 0) : m_text(text), m_pos(pos) {}

    const ReadError& error() const { return m_error; }
    std::size_t pos() const { return m_pos; }

    /// Any of the four string forms, starting at its opening quote. `decoded`
    /// receives the string's value when given.
    bool string(std::string* decoded);
    /// A number, boolean-free scalar or date-time starting here: fills the
    /// kind, and the value of an integer or a float.
    bool number_or_datetime(ValueNode& node);
    /// A date-time starting here; `when` receives its fields.
    bool datetime(Datetime& when);

  protected:
    bool at_end() const { return m_pos >= m_text.size(); }
    char peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    bool starts_with(std::string_view word) const { return m_text.substr(m_pos).starts_with(word); }
    bool fail(std::string message) { return fail_at(m_pos, std::move(message)); }
    bool fail_at(std::size_t offset, std::string message);

    std::string_view m_text;
    std::size_t m_pos = 0;

  private:
    bool quoted_string(std::string* decoded, char quote, bool multiline);
    bool escape(std::string* decoded);
    bool line_ending_backslash();
    bool closing_quotes(char quote, std::string* decoded, bool& closed);
    bool string_newline(std::string* decoded);
    bool plain_char(std::string* decoded, bool literal);

    bool integer_with_prefix(ValueNode& node);
    bool decimal_number(ValueNode& node);
    bool digits(bool (*is_digit)(char), const char* what);

    bool date(Datetime& when);
    bool time(Datetime& when);
    bool offset(Datetime& when);
    bool two_digits(int& value, const char* what);

    ReadError m_error;
};

bool is_decimal_digit(char c);
bool is_bare_key_char(char c);

}  // namespace ferrolink::patch::toml::detail
