// Runs the toml-test suite (TOML 1.0 selection): every valid/ file must parse,
// decode to the tagged JSON beside it and render back byte for byte; every
// invalid/ file must be refused.
//
//   toml_conformance [toml-test directory]

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/charconv.h"
#include "common/json.h"
#include "patch/toml/toml.h"

namespace fs = std::filesystem;
namespace toml = ferrolink::patch::toml;
using ferrolink::Json;

namespace {

// Binary mode stops line-ending translation, which would spoil the byte-for-byte comparison. A
// file that can't be opened reads as empty.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<fs::path> toml_files(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".toml")
            files.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting keeps the report the same from run to run.
    std::ranges::sort(files);
    return files;
}

// Reads the expected time with the TOML reader by placing it after "x = ", so the comparison is
// between decoded times and not spellings. Gives none if the text is no TOML date or time.
std::optional<toml::Datetime> datetime_of(const std::string& text) {
    auto document = toml::read("x = " + text);
    if (!document) return std::nullopt;
    auto value = document->get({"x"});
    const auto* when = value ? value->as<toml::Datetime>() : nullptr;
    return when ? std::optional(*when) : std::nullopt;
}

std::optional<double> float_of(const std::string& text) {
    // The three spellings of nan give one value, so its sign plays no part in the comparison.
    if (text == "nan" || text == "+nan" || text == "-nan") return NAN;
    if (text == "inf" || text == "+inf") return INFINITY;
    if (text == "-inf") return -INFINITY;
    double number = 0;
    const auto result =
        ferrolink::from_chars_double(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc{}) return std::nullopt;
    return number;
}

// A real table with the keys type and value isn't taken for a scalar, because its members would be
// tagged objects, not strings.
bool is_tagged_scalar(const Json& expected) {
    return expected.is_object() && expected.size() == 2 && expected.contains("type") &&
           expected.contains("value") && expected["type"].is_string() &&
           expected["value"].is_string();
}

// toml-test's comparison: floats as numbers, date-times as times, the rest as text.
bool scalar_matches(const toml::Value& value, const std::string& type, const std::string& text) {
    if (type == "string") return value.as<std::string>() && *value.as<std::string>() == text;
    // A value of another type gives null, so the type is checked before the text. Integers compare
    // in decimal: 0xFF in TOML has to match 255.
    if (type == "integer")
        return value.as<std::int64_t>() && std::to_string(*value.as<std::int64_t>()) == text;
    if (type == "bool") return value.as<bool>() && (*value.as<bool>() ? "true" : "false") == text;
    if (type == "float") {
        // Compared as TOML values and not as plain doubles, for which nan never equals nan.
        const auto expected = float_of(text);
        return value.as<double>() && expected &&
               toml::Value(*value.as<double>()) == toml::Value(*expected);
    }
    // What remains should be a date-time; an unknown type name matches none of the kinds below and
    // fails.
    const auto* when = value.as<toml::Datetime>();
    const auto expected = datetime_of(text);
    if (!when || !expected || !(*when == *expected)) return false;
    static const std::pair<const char*, toml::DatetimeKind> kinds[] = {
        {"datetime", toml::DatetimeKind::OffsetDateTime},
        {"datetime-local", toml::DatetimeKind::LocalDateTime},
        {"date-local", toml::DatetimeKind::LocalDate},
        {"time-local", toml::DatetimeKind::LocalTime}};
    return std::ranges::any_of(
        kinds, [&](const auto& kind) { return type == kind.first && when->kind == kind.second; });
}

// Walks both trees together. On a mismatch each level puts its own step in front as it returns, so
// the path grows from the inside out: [1], then .b[1], then .a.b[1]. For a mismatch at the root it
// stays empty.
bool matches(const toml::Value& value, const Json& expected, std::string& where) {
    // Comes before the table branch, since a tagged scalar is an object too.
    if (is_tagged_scalar(expected)) {
        return scalar_matches(value, expected["type"].get<std::string>(),
                              expected["value"].get<std::string>());
    }
    if (expected.is_array()) {
        const auto* items = value.as<toml::Array>();
        if (!items || items->size() != expected.size()) return false;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (!matches((*items)[i], expected[i], where))
                return (where = "[" + std::to_string(i) + "]" + where, false);
        }
        return true;
    }
    const auto* table = value.as<toml::InlineTable>();
    // Equal sizes let the loop check one direction only: if each table key is in the expected
    // object, nothing there is left over.
    if (!expected.is_object() || !table || table->size() != expected.size()) return false;
    for (const auto& [key, item] : *table) {
        if (!expected.contains(key) || !matches(item, expected[key], where))
            return (where = "." + key + where, false);
    }
    return true;
}

// The reason a valid case fails, or empty when it passes.
std::string check_valid(const fs::path& file) {
    const std::string bytes = read_bytes(file);
    auto document = toml::parse(file, bytes);
    if (!document) return "refused: " + document.error().display();
    fs::path json_file = file;
    json_file.replace_extension(".json");
    auto expected = ferrolink::parse_json_strict(read_bytes(json_file));
    // A broken expectation file counts as a failed case and isn't skipped.
    if (!expected) return "bad expectation file: " + expected.error();
    std::string where;
    if (!matches(document->to_value(), *expected, where))
        return "decoded value differs at " + (where.empty() ? "<root>" : where);
    if (document->render() != bytes) return "rendering changed the text";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root =
        argc > 1 ? fs::path(argv[1]) : fs::path(FERROLINK_CONFORMANCE_DIR) / "toml-test";
    // Checked first because iterating a missing folder would throw. Exit code 2 keeps a missing
    // suite apart from failed cases, which give 1.
    if (!fs::is_directory(root / "valid") || !fs::is_directory(root / "invalid")) {
        std::cerr << "no toml-test suite at " << root << "\n";
        return 2;
    }
    int passed = 0;
    int failed = 0;
    auto report = [&](const fs::path& file, const std::string& problem) {
        if (problem.empty()) {
            ++passed;
            return;
        }
        ++failed;
        std::cout << "FAIL " << fs::relative(file, root).string() << ": " << problem << "\n";
    };
    for (const auto& file : toml_files(root / "valid")) report(file, check_valid(file));
    for (const auto& file : toml_files(root / "invalid")) {
        // Here a successful parse is the problem, so the sense is turned round.
        report(file, toml::parse(file, read_bytes(file)) ? "accepted" : "");
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // A run that found no files must not count as a success.
    return failed == 0 && passed > 0 ? 0 : 1;
}
