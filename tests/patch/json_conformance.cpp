// JSONTestSuite (test_parsing/) against the strict reader and the JSON-with-comments
// tree. y_ files must be accepted by both, n_ files refused by both except those
// that are valid JSON with comments (listed below with the reason), i_ files may
// go either way but must not crash; whatever the tree accepts prints back byte
// for byte. Usage: json_conformance [suite directory]

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "patch/json/json.h"
#include "patch/jsonc/jsonc.h"

namespace {

namespace fs = std::filesystem;
using namespace ferrolink::patch;

// n_ files that the dialect with comments accepts, and why that is right.
const std::map<std::string, std::string, std::less<>> valid_with_comments = {
    {"n_array_extra_comma.json", "one trailing comma in an array"},
    {"n_array_number_and_comma.json", "one trailing comma in an array"},
    {"n_object_trailing_comma.json", "one trailing comma in an object"},
    {"n_object_trailing_comment.json", "a block comment after the value"},
    {"n_object_trailing_comment_slash_open.json", "a line comment that runs to the end"},
    {"n_structure_object_with_comment.json", "a block comment between tokens"},
    {"n_single_space.json", "whitespace alone is a document with no value"},
    {"n_structure_no_data.json", "an empty text is a document with no value"},
    {"n_structure_UTF8_BOM_no_data.json", "a byte-order mark alone is a document with no value"},
};

struct Tally {
    int passed = 0;
    int failed = 0;

    void check(bool ok, const std::string& name, std::string_view what) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            std::cout << "FAIL " << name << ": " << what << "\n";
        }
    }
};

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns whether the tree accepted the text (it then must print it back).
bool check_tree(const std::string& name, const std::string& bytes, Tally& tally) {
    auto document = jsonc::Document::parse(bytes);
    if (!document) return false;
    tally.check(document->print() == bytes, name, "the tree prints the text back unchanged");
    return true;
}

void run_file(const fs::path& path, Tally& tally) {
    const std::string name = path.filename().string();
    const std::string bytes = read_bytes(path);
    const bool strict = json::read(bytes).has_value();
    const bool tree = check_tree(name, bytes, tally);
    if (name.starts_with("y_")) {
        tally.check(strict, name, "the strict reader accepts it");
        tally.check(tree, name, "the tree accepts it");
        auto document = jsonc::Document::parse(bytes);
        tally.check(document && document->decode().has_value(), name, "the tree decodes it");
    } else if (name.starts_with("n_")) {
        tally.check(!strict, name, "the strict reader refuses it");
        const bool listed = valid_with_comments.contains(name);
        tally.check(
            tree == listed, name,
            listed ? "the tree accepts it (listed as valid with comments)" : "the tree refuses it");
    } else {
        tally.check(true, name, "neither reader crashes");
    }
}

}  // namespace

int main(int argc, char** argv) {
    fs::path suite = argc > 1 ? fs::path(argv[1]) : fs::path(FERROLINK_CONFORMANCE_DIR) / "json";
    if (fs::is_directory(suite / "test_parsing")) suite /= "test_parsing";
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(suite, error)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::ranges::sort(files);
    Tally tally;
    for (const auto& file : files) run_file(file, tally);
    if (files.empty()) {
        std::cout << "no test files in " << suite.string() << "\n";
        ++tally.failed;
    }
    std::cout << tally.passed << " passed, " << tally.failed << " failed\n";
    return tally.failed == 0 ? 0 : 1;
}
