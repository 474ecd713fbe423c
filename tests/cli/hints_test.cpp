// Every system message that names a control of the window is followed, on the command
// line, by what does the same there. The messages are found where the system words
// them: in the string literals of the sources below src/ (the window's and the command
// line's own excepted).
#include "cli/hints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace ferrolink::cli {
namespace {

namespace fs = std::filesystem;

// What the window's controls are called in the system's messages.
const std::vector<std::string> control_words = {"点击",     "勾选",     "高级设置", "请选择",
                                                "重新获取", "请先获取", "刷新"};

// Messages that use those words for something other than a control of ours: the
// selection itself, or a control of the client's own program.
const std::vector<std::string> not_our_controls = {
    "2.1.242，不支持完整自定义模型菜单；请升级后使用本次勾选的多模型菜单。",
};

struct Literal {
    fs::path file;
    std::string text;
};

std::vector<Literal> literals_naming_controls() {
    const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::vector<Literal> found;
    const fs::path sources = FERROLINK_SOURCE_DIR "/src";
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const fs::path relative = fs::relative(entry.path(), sources);
        const std::string top = relative.begin()->string();
        if (top == "cli" || top == "window" || !entry.is_regular_file()) continue;
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        std::stringstream content;
        content << std::ifstream(entry.path()).rdbuf();
        const std::string text = content.str();
        for (std::sregex_iterator match(text.begin(), text.end(), literal), end; match != end;
             ++match) {
            const std::string said = (*match)[1];
            for (const auto& word : control_words) {
                if (said.find(word) == std::string::npos) continue;
                found.push_back({relative, said});
                break;
            }
        }
    }
    return found;
}

TEST(Hints, EveryMessageNamingAControlOfTheWindowGetsItsCommandLine) {
    // Options under which every hint has something to say: a model the station does
    // not offer and the import refuses, a role and a default outside the selection.
    Options options;
    options.client = Client::ClaudeDesktop;
    options.models = {"gpt-image-1", "not-offered"};
    options.roles = {{"haiku", "claude-haiku-4-5"}};
    options.default_model = "claude-sonnet-4-5";
    const Json discovery = {{"models", {{{"id", "gpt-image-1"}, {"refusal", "不能导入。"}}}}};

    const auto found = literals_naming_controls();
    ASSERT_GE(found.size(), 10u) << "the scan found too few messages to be reading the sources";
    for (const auto& [file, message] : found) {
        const bool exempt = std::ranges::find(not_our_controls, message) != not_our_controls.end();
        const auto lines = hints_for(message, options, discovery);
        if (exempt) {
            EXPECT_TRUE(lines.empty()) << file << ": " << message;
        } else {
            EXPECT_FALSE(lines.empty()) << file << ": " << message;
        }
    }
}

TEST(Hints, SayTheOptionThatDoesWhatTheWindowsControlDoes) {
    Options options;
    options.client = Client::Claude;
    options.home = "/home/u";
    const Json none = Json::object();
    const struct {
        std::string message;
        std::string line;
    } cases[] = {
        {"轻量后台任务也使用默认模型，费用按该模型计算；可在高级设置中选择已勾选的轻量模型。",
         "on the command line: --role haiku=ID"},
        {"上次导入被中断，请先点击恢复配置。",
         "run: ferrolink restore --client claude --home /home/u"},
        {"原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。",
         "on the command line: --web-search disabled|cached|live"},
        {"模型 m 未提供上下文容量。请让中转站在模型目录中提供 context_window，或取消勾选该模型后"
         "重试；尚未修改客户端配置。",
         "on the command line: leave it out of --model"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hints_for(c.message, options, none), std::vector<std::string>{c.line})
            << c.message;
    EXPECT_TRUE(hints_for("写入临时配置失败。", options, none).empty());
}

}  // namespace
}  // namespace ferrolink::cli
