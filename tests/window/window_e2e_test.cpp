// The real window, driven through WebKitWebDriver as a user clicks it, against a
// station on 127.0.0.1: the whole wizard for each client, the files it writes
// compared byte for byte with the bridge's fixtures, and the restore dialog.
// Runs under Xvfb; the screenshots of each step are kept in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/bridge.h"
#include "e2e_support.h"
#include "webdriver.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

const fs::path ferrolink_binary = FERROLINK_BINARY_DIR "/src/lib/ferrolink";
const fs::path screenshots = FERROLINK_BINARY_DIR "/tests/window/screenshots";

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// An element whose own visible text is exactly `text`.
std::string with_text(const std::string& element, const std::string& text) {
    return "//" + element + "[normalize-space()=" + quoted(text) + "]";
}

std::string enabled_button(const std::string& text) {
    return "//button[normalize-space()=" + quoted(text) + " and not(@disabled)]";
}

struct WizardCase {
    std::string client;
    std::string product;
    /// The edition's label in the list and its name on the import button.
    std::string edition_label;
    std::string edition_name;
    std::vector<std::string> models;
    /// The option a user sets before importing, as {select's label, option value}.
    std::string option_label = {};
    std::string option_value = {};
};

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        fs::create_directories(screenshots);
        s_driver = std::make_unique<WebDriverServer>(screenshots / "webdriver.log");
    }
    static void TearDownTestSuite() { s_driver.reset(); }

    void SetUp() override {
        ASSERT_FALSE(std::string(FERROLINK_WEB_FILES_DIR).ends_with("/placeholder"))
            << "the program embeds the placeholder page: build the page (npm ci && npm run build "
               "in web/) "
               "and configure again";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        m_home = fs::temp_directory_path() /
                 ("ferrolink-window-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    void TearDown() override {
        fs::remove_all(m_home);
        // The window and the driver write nothing to stderr while all goes well.
        EXPECT_EQ(read_bytes(s_driver->log()), "");
    }

    std::unique_ptr<Session> open_window() {
        auto session = std::make_unique<Session>(
            *s_driver, ferrolink_binary,
            std::vector<std::string>{"--automation", "--home", m_home.string()});
        session->navigate("ferrolink://localhost/index.html");
        session->find(with_text("h2", "选择中转站"));
        return session;
    }

    static std::unique_ptr<WebDriverServer> s_driver;
    fs::path m_home;
    Station m_station;
};

std::unique_ptr<WebDriverServer> WindowTest::s_driver;

class Wizard : public WindowTest, public ::testing::WithParamInterface<WizardCase> {
  protected:
    void shot(Session& window, const std::string& step) {
        window.screenshot(screenshots / (GetParam().client + "-" + step + ".png"));
    }

    void add_station(Session& window) {
        window.click("//button[.//strong[normalize-space()='添加其他中转站']]");
        window.type("//input[@placeholder='例如：我的中转站']", "本机测试站");
        window.type("//label[.//span[normalize-space()='API 地址']]//input", m_station.url());
        window.click(with_text("button", "保存并选择"));
        window.find("//label[.//strong[normalize-space()='本机测试站']]//input[@type='radio']");
        EXPECT_TRUE(window
                        .execute("return document.querySelector('input[name=station]:checked')"
                                 ".closest('label').textContent")
                        .get<std::string>()
                        .starts_with("本机测试站"));
        shot(window, "1-station");
        window.click(enabled_button("下一步"));
    }

    void choose_client(Session& window) {
        const WizardCase& c = GetParam();
        window.find(with_text("h2", "选择要导入的客户端"));
        window.click("//label[.//strong[normalize-space()=" + quoted(c.product) + "]]");
        window.click(
            "//fieldset[legend[normalize-space()='你使用哪个入口？']]//label[.//"
            "strong[normalize-space()=" +
            quoted(c.edition_label) + "]]");
        window.find(
            "//*[@role='status'][contains(normalize-space(), '未在常用位置检测到') or "
            "contains(normalize-space(), '已检测到')]");
        shot(window, "2-client");
        window.click(enabled_button("下一步"));
    }

    void fetch_models(Session& window) {
        window.find(with_text("h2", "输入你的 API 密钥"));
        window.type("//input[@placeholder='粘贴你的 API 密钥']", e2e_api_key);
        shot(window, "3-key");
        window.click(enabled_button("获取可用模型"));
        window.find(with_text("h2", "选择要导入的模型"));
    }

    // Ticks the models in order, so the first is the default; the default buttons
    // are pressed too, ending on the first model again.
    void tick_models(Session& window) {
        const WizardCase& c = GetParam();
        for (const auto& model : c.models)
            window.click("//input[@aria-label=" + quoted("导入 " + model) + "]");
        for (auto model = c.models.rbegin(); model != c.models.rend(); ++model) {
            window.click("//button[@aria-label=" + quoted("将 " + *model + " 设为默认模型") + "]");
            window.find("//button[@aria-label=" + quoted("将 " + *model + " 设为默认模型") +
                        " and @aria-pressed='true']");
        }
        if (!c.option_label.empty()) {
            window.click(with_text("summary", "高级设置：用途模型与兼容性"));
            window.click("//label[.//span[normalize-space()=" + quoted(c.option_label) +
                         "]]//option[@value=" + quoted(c.option_value) + "]");
        }
    }

    void import(Session& window) {
        const WizardCase& c = GetParam();
        // The import button is enabled only once the preview for this selection is in.
        window.find(enabled_button("导入 " + c.edition_name));
        EXPECT_FALSE(window.exists("//*[contains(normalize-space(), '正在检查线路和本机设置')]"));
        shot(window, "4-models");
        window.click(enabled_button("导入 " + c.edition_name));
        window.find(with_text("h2", "配置已写入，等待客户端重启"));
        shot(window, "5-imported");
    }

    void restore(Session& window) {
        window.click(enabled_button("恢复原配置"));
        window.click("//*[@role='dialog']" + enabled_button("恢复"));
        window.find("//*[@role='dialog']" + with_text("strong", "已恢复"));
        shot(window, "6-restored");
        window.click("//*[@role='dialog']" + with_text("button", "完成"));
        window.find("//*[@role='status'][contains(normalize-space(), '导入前的配置')]");
    }
};

TEST_P(Wizard, ImportsAsTheBridgeDoesAndTheRestoreDialogBringsEveryByteBack) {
    const ClientFixture fixture(GetParam().client, m_home, m_station.url());
    write_tree(m_home, fixture.before());
    const Tree original = snapshot(m_home);
    auto window = open_window();
    window->find(with_text("*", "测试模式 · 使用独立配置目录"));

    add_station(*window);
    choose_client(*window);
    fetch_models(*window);
    tick_models(*window);
    import(*window);
    expect_written_files_match(fixture, original);
    restore(*window);
    EXPECT_EQ(snapshot(m_home), original);
}

INSTANTIATE_TEST_SUITE_P(
    Clients, Wizard,
    ::testing::Values(
        WizardCase{"codex-desktop", "Codex", "桌面版", "Codex 桌面版", {"gpt-5.4", "gpt-5.4-mini"}},
        WizardCase{"codex", "Codex", "终端版", "Codex 终端版", {"gpt-5.4", "gpt-5.4-mini"}},
        WizardCase{"claude-desktop",
                   "Claude",
                   "桌面版",
                   "Claude 桌面版",
                   {"claude-sonnet-4-5", "claude-opus-4-1"}},
        WizardCase{"claude",
                   "Claude",
                   "终端版",
                   "Claude Code 终端版",
                   {"claude-sonnet-4-5", "claude-haiku-4-5"}},
        WizardCase{"claude-vscode",
                   "Claude",
                   "VS Code 扩展",
                   "Claude Code · VS Code",
                   {"claude-sonnet-4-5", "claude-haiku-4-5"},
                   "Artifact 工具",
                   "disabled"}),
    [](const auto& info) {
        std::string name = info.param.client;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// What the shell itself promises the page: its own files only, no connection to
// anywhere, the wizard on any path, and a window that keeps its minimum size.
TEST_F(WindowTest, KeepsThePageToItselfAndTheWindowToItsMinimumSize) {
    auto window = open_window();
    const Json inner = window->execute("return [window.innerWidth, window.innerHeight]");
    EXPECT_EQ(inner, Json::array({740, 800}));
    EXPECT_EQ(window->command("GET", "/title"), "ferrolink");

    const std::string fetch =
        "const done = arguments[arguments.length - 1];"
        "fetch(arguments[0]).then(r => done('fetched ' + r.status), e => done('refused ' + "
        "e.name));";
    EXPECT_EQ(window->execute_async(fetch, Json::array({m_station.url() + "/v1/models"})),
              "refused TypeError");
    EXPECT_EQ(window->execute_async(fetch, Json::array({"ferrolink://localhost/index.html"})),
              "refused TypeError");
    // The bridge answers under that policy, in the bridge's own words for a bad request.
    const std::string post =
        "const done = arguments[arguments.length - 1];"
        "window.webkit.messageHandlers.ferrolink.postMessage(arguments[0])"
        ".then(r => done({ok: r}), e => done({error: e.message}));";
    EXPECT_EQ(
        window->execute_async(post, Json::array({Json{{"cmd", "app_status"},
                                                      {"args", Json::object()}}}))["ok"]["sandbox"],
        true);
    EXPECT_EQ(window->execute_async(post, Json::array({Json{{"cmd", "no_such_command"}}})),
              Json({{"error", "未知命令 no_such_command"}}));
    const Json without_command = {{"args", Json::object()}};
    EXPECT_EQ(window->execute_async(post, Json::array({without_command}))["error"],
              desktop::decode_request(without_command).error());

    window->navigate("ferrolink://localhost/no/such/page");
    window->find(with_text("h2", "选择中转站"));
    window->screenshot(screenshots / "unknown-path.png");

    // WebKit's screenshot never answers after a resize of a view rendered without
    // compositing, so the sizes are read from the page instead.
    window->command("POST", "/window/rect", {{"width", 200}, {"height", 300}});
    const Json shrunk = window->execute("return [window.innerWidth, window.innerHeight]");
    EXPECT_EQ(shrunk, Json::array({380, 620}));
}

}  // namespace
}  // namespace ferrolink::testing
