// The real window, driven through WebKitWebDriver as a user clicks it, against a
// station on 127.0.0.1: the whole wizard for each client, the files it writes
// compared byte for byte with the bridge's fixtures, and the restore dialog.
// Runs under Xvfb; the screenshots of each step are kept in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apply_diff.h"
#include "desktop/desktop.h"
#include "e2e_support.h"
#include "test_bus.h"
#include "webdriver.h"

namespace ferrolink::testing {
namespace {

namespace fs = std::filesystem;

const fs::path ferrolink_binary = FERROLINK_BINARY_DIR "/src/lib/ferrolink";
const fs::path screenshots = FERROLINK_BINARY_DIR "/tests/window/screenshots";
const fs::path address_rule = FERROLINK_SOURCE_DIR "/web/tests/address-rule";

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// An element whose own visible text is exactly `text`.
std::string with_text(const std::string& element, const std::string& text) {
    return "//" + element + "[normalize-space()=" + quoted(text) + "]";
}

// The driver's log without the line libglvnd may print as a web process exits under Xvfb
// (an assertion in its own thread teardown, after the page is gone): not the window's fault.
std::string without_exit_noise(const std::string& log) {
    std::string kept;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("GLdispatch.c") == std::string::npos) kept += line + '\n';
    return kept;
}

std::string enabled_button(const std::string& text) {
    return "//button[normalize-space()=" + quoted(text) + " and not(@disabled)]";
}

// What a diff in the page shows of e2e_api_key: a quarter of its 15 characters.
constexpr const char* shown_key = "s****3f";

// Opens every file of the files section (found by its label) and reads each diff as the page
// draws it, scrolling through it, since only the rows in view are in the document.
constexpr const char* read_files_script = R"js(
const label = arguments[0];
const done = arguments[arguments.length - 1];
const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
(async () => {
  const section = document.querySelector(`section[aria-label="${label}"]`);
  const files = [];
  for (const item of section.querySelectorAll('.file-change')) {
    const toggle = item.querySelector('.file-toggle');
    if (toggle.getAttribute('aria-expanded') !== 'true') {
      toggle.click();
      await frame();
    }
    const rows = new Map();
    const view = item.querySelector('.diff-view');
    for (let top = 0; view; top += view.clientHeight) {
      if (view.clientHeight <= 0) throw new Error(`the diff of ${item.querySelector('.file-path').title} has no height`);
      view.scrollTop = top;
      await frame();
      // A run of blanked variables shows as one row until it is opened to its lines.
      for (let run; (run = view.querySelector('.diff-open')); await frame()) run.click();
      for (const row of view.querySelectorAll('.diff-row')) {
        rows.set(Number(row.dataset.index), [row.className.replace('diff-row diff-', ''), row.querySelector('.diff-text').textContent]);
      }
      if (top + view.clientHeight >= view.scrollHeight) break;
    }
    files.push({
      path: item.querySelector('.file-path').title,
      rows: [...rows.entries()].sort((a, b) => a[0] - b[0]).map((entry) => entry[1]),
    });
  }
  return files;
})().then(done, (error) => done({ error: String(error) }));
)js";

// The unified diff the rows of the page show, with the key put back where it is masked.
std::string diff_shown(const Json& rows) {
    std::string diff;
    for (const auto& row : rows) {
        const std::string kind = row[0], text = row[1];
        if (kind == "hunk") diff += text + "\n";
        if (kind == "context") diff += " " + text + "\n";
        if (kind == "remove") diff += "-" + text + "\n";
        if (kind == "add") diff += "+" + text + "\n";
        if (kind == "no-newline") diff += "\\ No newline at end of file\n";
    }
    return replace_all(diff, shown_key, e2e_api_key);
}

// Every diff the page showed turns the files as they were into the files as they are now.
void expect_diffs_give(const Json& files, const fs::path& home, const Tree& then, const Tree& now) {
    ASSERT_TRUE(files.is_array() && !files.empty()) << files.dump();
    for (const auto& file : files) {
        const std::string relative =
            fs::path(file["path"].get<std::string>()).lexically_relative(home).string();
        const std::string was = then.contains(relative) ? then.at(relative) : "";
        const std::string is = now.contains(relative) ? now.at(relative) : "";
        EXPECT_EQ(apply_unified_diff(was, diff_shown(file["rows"])), is) << relative;
    }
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
        // The window's session bus has a keyring of its own, never the user's; no
        // accessibility bus is started on it.
        s_bus = std::make_unique<TestBus>();
        s_bus->start_keyring();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address().c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        s_driver = std::make_unique<WebDriverServer>(screenshots / "webdriver.log");
    }
    static void TearDownTestSuite() {
        s_driver.reset();
        s_bus.reset();
    }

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
        EXPECT_EQ(without_exit_noise(read_bytes(s_driver->log())), "");
    }

    std::unique_ptr<Session> open_window() {
        auto session = std::make_unique<Session>(
            *s_driver, ferrolink_binary,
            std::vector<std::string>{"--automation", "--home", m_home.string()});
        session->navigate("ferrolink://localhost/index.html");
        session->find(with_text("h2", "选择中转站"));
        // The test-mode notice comes with the first status and pushes the wizard down: a
        // click aimed before it lands would hit the place its target left.
        session->find(with_text("*", "测试模式 · 使用独立配置目录"));
        return session;
    }

    // Adds the station on 127.0.0.1 in the dialog that the first start opens (the page is
    // built without a station of its own), which leaves it selected.
    void add_local_station(Session& window) {
        window.find("//*[@role='dialog']//h2[normalize-space()='添加中转站']");
        window.type("//input[@placeholder='例如：我的中转站']", "本机测试站");
        window.type("//label[.//span[normalize-space()='API 地址']]//input", m_station.url());
        window.click(with_text("button", "保存并选择"));
        window.find("//label[.//strong[normalize-space()='本机测试站']]//input[@type='radio']");
        EXPECT_TRUE(window
                        .execute("return document.querySelector('input[name=station]:checked')"
                                 ".closest('label').textContent")
                        .get<std::string>()
                        .starts_with("本机测试站"));
    }

    // Chooses the client on the second step and waits for its detection line.
    void pick_client(Session& window, const std::string& product,
                     const std::string& edition_label) {
        window.find(with_text("h2", "选择要导入的客户端"));
        window.click("//label[.//strong[normalize-space()=" + quoted(product) + "]]");
        window.click(
            "//fieldset[legend[normalize-space()='你使用哪个入口？']]//label[.//"
            "strong[normalize-space()=" +
            quoted(edition_label) + "]]");
        window.find(
            "//*[@role='status'][contains(normalize-space(), '未在常用位置检测到') or "
            "contains(normalize-space(), '已检测到')]");
    }

    static std::unique_ptr<TestBus> s_bus;
    static std::unique_ptr<WebDriverServer> s_driver;
    fs::path m_home;
    Station m_station;
};

std::unique_ptr<TestBus> WindowTest::s_bus;
std::unique_ptr<WebDriverServer> WindowTest::s_driver;

class Wizard : public WindowTest, public ::testing::WithParamInterface<WizardCase> {
  protected:
    void shot(Session& window, const std::string& step) {
        window.screenshot(screenshots / (GetParam().client + "-" + step + ".png"));
    }

    void add_station(Session& window) {
        add_local_station(window);
        shot(window, "1-station");
        window.click(enabled_button("下一步"));
    }

    void choose_client(Session& window) {
        pick_client(window, GetParam().product, GetParam().edition_label);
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

    // The diffs of the files the import would write, as the page shows them.
    Json import_diffs(Session& window) {
        window.find("//section[@aria-label='将写入的文件']//li[@class='file-change']");
        EXPECT_FALSE(window.exists("//*[contains(normalize-space(), '正在比较文件')]"));
        const Json files = window.execute_async(read_files_script, Json::array({"将写入的文件"}));
        shot(window, "4-files");
        return files;
    }

    void import(Session& window) {
        const WizardCase& c = GetParam();
        // The import button is enabled only once the preview for this selection is in.
        window.find(enabled_button("导入 " + c.edition_name));
        EXPECT_FALSE(window.exists("//*[contains(normalize-space(), '正在检查线路和本机设置')]"));
        shot(window, "4-models");
        window.click(enabled_button("导入 " + c.edition_name));
        window.find(with_text("h2", "配置已写入，等待客户端重启"));
        // The next steps name only what exists on this system.
        EXPECT_FALSE(window.exists(
            "//ol/li[contains(normalize-space(), '⌘') or contains(normalize-space(), 'macOS')]"));
        shot(window, "5-imported");
    }

    // The diffs of the files the restore would write, as the dialog shows them.
    Json restore_diffs(Session& window) {
        window.click(enabled_button("恢复原配置"));
        window.find("//section[@aria-label='将恢复的文件']//li[@class='file-change']");
        const Json files = window.execute_async(read_files_script, Json::array({"将恢复的文件"}));
        shot(window, "6-restore-files");
        return files;
    }

    void restore(Session& window) {
        window.click("//*[@role='dialog']" + enabled_button("恢复"));
        window.find("//*[@role='dialog']" + with_text("strong", "已恢复"));
        shot(window, "6-restored");
        window.click("//*[@role='dialog']" + with_text("button", "完成"));
        window.find("//*[@role='status'][contains(normalize-space(), '导入前的配置')]");
    }
};

// The diffs the page shows before the import and in the restore dialog, applied to the files
// as they were, give exactly the bytes then written.
TEST_P(Wizard, ImportsAsTheBridgeDoesAndTheRestoreDialogBringsEveryByteBack) {
    const ClientFixture fixture(GetParam().client, m_home, m_station.url());
    write_tree(m_home, fixture.before());
    const Tree original = snapshot(m_home);
    auto window = open_window();

    add_station(*window);
    choose_client(*window);
    fetch_models(*window);
    tick_models(*window);
    const Json import_files = import_diffs(*window);
    import(*window);
    expect_written_files_match(fixture, original);
    const Tree imported = snapshot(m_home);
    expect_diffs_give(import_files, m_home, original, imported);
    const Json restore_files = restore_diffs(*window);
    restore(*window);
    EXPECT_EQ(snapshot(m_home), original);
    expect_diffs_give(restore_files, m_home, imported, original);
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

// Presses Tab until the element `xpath` names has the focus, as a keyboard user moves to it.
void tab_to(Session& window, const std::string& xpath) {
    const std::string focused =
        "return document.evaluate(arguments[0], document, null, "
        "XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue === document.activeElement";
    for (int presses = 0; presses < 40; ++presses) {
        if (window.execute(focused, Json::array({xpath})) == true) return;
        window.press({keys::tab});
    }
    ADD_FAILURE() << "Tab never reached " << xpath;
}

// Waits until nothing matches `xpath`, on the page's own frames.
void wait_gone(Session& window, const std::string& xpath) {
    const std::string gone =
        "const [path, done] = arguments;"
        "const present = () => document.evaluate(path, document, null, "
        "XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue !== null;"
        "const look = () => (present() ? requestAnimationFrame(look) : done(true));"
        "look();";
    EXPECT_EQ(window.execute_async(gone, Json::array({xpath})), true) << xpath;
}

// The whole import and the restore without a pointer: Tab moves, Space and Enter act, Escape
// closes a dialog.
TEST_F(WindowTest, ImportsAndRestoresWithTheKeyboardAlone) {
    const ClientFixture fixture("codex-desktop", m_home, m_station.url());
    write_tree(m_home, fixture.before());
    const Tree original = snapshot(m_home);
    auto window = open_window();
    const std::string dialog = "//*[@role='dialog']";

    window->find(dialog + with_text("h2", "添加中转站"));
    window->press({keys::escape});
    wait_gone(*window, dialog);
    tab_to(*window, "//button[.//strong[normalize-space()='添加其他中转站']]");
    window->press({keys::enter});
    window->find(dialog + with_text("h2", "添加中转站"));
    window->press_each("Keyboard");
    window->press({keys::tab});
    window->press_each(m_station.url());
    window->press({keys::enter});
    wait_gone(*window, dialog);
    EXPECT_EQ(window->execute("return document.querySelector('input[name=station]:checked')"
                              ".closest('label').textContent"),
              "Keyboard" + m_station.url().substr(std::string("http://").size()));

    tab_to(*window, enabled_button("下一步"));
    window->press({keys::space});
    window->find(with_text("h2", "选择要导入的客户端"));
    tab_to(*window, enabled_button("下一步"));
    window->press({keys::enter});
    window->find(with_text("h2", "输入你的 API 密钥"));
    tab_to(*window, "//input[@id='api-key']");
    window->press_each(e2e_api_key);
    window->press({keys::enter});
    window->find(with_text("h2", "选择要导入的模型"));
    for (const std::string model : {"gpt-5.4", "gpt-5.4-mini"}) {
        tab_to(*window, "//input[@aria-label=" + quoted("导入 " + model) + "]");
        window->press({keys::space});
    }
    window->find(enabled_button("导入 Codex 桌面版"));
    tab_to(*window, enabled_button("导入 Codex 桌面版"));
    window->press({keys::enter});
    window->find(with_text("h2", "配置已写入，等待客户端重启"));
    expect_written_files_match(fixture, original);
    window->screenshot(screenshots / "keyboard-imported.png");

    tab_to(*window, enabled_button("恢复 Codex 桌面版 配置"));
    window->press({keys::enter});
    tab_to(*window, dialog + enabled_button("恢复"));
    window->press({keys::space});
    window->find(dialog + with_text("strong", "已恢复"));
    window->press({keys::escape});
    wait_gone(*window, dialog);
    window->find("//*[@role='status'][contains(normalize-space(), '导入前的配置')]");
    EXPECT_EQ(snapshot(m_home), original);
}

// The address rule's table, typed into the station dialog of the real window: WebKit's own URL
// parser, held to the URL Standard by the page.
TEST_F(WindowTest, TheStationDialogAnswersEveryAddressAsTheTableSays) {
    auto window = open_window();
    window->find("//*[@role='dialog']//h2[normalize-space()='添加中转站']");
    window->type("//input[@placeholder='例如：我的中转站']", "表");
    window->type("//label[.//span[normalize-space()='API 地址']]//input", "https://table.example");
    window->click(with_text("button", "保存并选择"));
    window->find("//button[@aria-label='编辑 表']");

    const Json cases = Json::parse(read_bytes(address_rule / "cases.json"))["cases"];
    window->command("POST", "/timeouts", {{"script", 120000}});
    const Json outcome =
        window->execute_async(read_bytes(address_rule / "driver.js"), Json::array({"表", cases}));
    std::cout << "address rule in WebKit: " << outcome["passed"] << " passed, "
              << outcome["failed"].size() << " failed\n";
    EXPECT_EQ(outcome["failed"], Json::array());
    EXPECT_EQ(outcome["passed"], cases.size());
}

// Three runs of the wizard in one window: the first import keeps the key in the keyring,
// the second imports to another client without typing it, the third goes back to the
// first client and finds its models ticked again. Neither the page's storage nor a file
// of ours ever holds the key.
TEST_F(WindowTest, RemembersTheKeyAndTheChoicesForTheNextRunsOfTheWizard) {
    auto window = open_window();
    auto run_to_key_step = [&](const std::string& product) {
        window->click(enabled_button("下一步"));
        pick_client(*window, product, "终端版");
        window->click(enabled_button("下一步"));
        window->find(with_text("h2", "输入你的 API 密钥"));
    };
    auto import = [&](const std::string& edition) {
        // The file list arrives after the preview and pushes the button down: a click aimed
        // before it lands would hit the place the button left.
        window->find("//section[@aria-label='将写入的文件']//li[@class='file-change']");
        window->click(enabled_button("导入 " + edition));
        window->find(with_text("h2", "配置已写入，等待客户端重启"));
        window->click(enabled_button("配置另一个客户端"));
    };
    auto is_checked = [&](const std::string& selector) {
        return window->execute("return document.querySelector(arguments[0]).checked",
                               Json::array({selector}));
    };

    add_local_station(*window);
    run_to_key_step("Codex");
    window->type("//input[@placeholder='粘贴你的 API 密钥']", e2e_api_key);
    window->click("//label[.//span[normalize-space()='在系统钥匙串中记住此站点的密钥']]//input");
    window->click(enabled_button("获取可用模型"));
    for (const std::string model : {"gpt-5.4", "gpt-5.4-mini"})
        window->click("//input[@aria-label=" + quoted("导入 " + model) + "]");
    import("Codex 终端版");

    run_to_key_step("Claude");
    window->find("//code[normalize-space()='s****3f']");
    EXPECT_EQ(is_checked("input[name=key-source]"), true) << "the kept key is the default";
    EXPECT_TRUE(window->exists("//*[@hidden]//input[@id='api-key']"));
    window->screenshot(screenshots / "kept-key-step.png");
    window->click(enabled_button("获取可用模型"));
    window->click("//input[@aria-label='导入 claude-sonnet-4-5']");
    import("Claude Code 终端版");
    // The core read the kept key and wrote it where Claude Code reads it.
    EXPECT_NE(read_bytes(m_home / ".claude/settings.json").find(e2e_api_key), std::string::npos);

    run_to_key_step("Codex");
    window->click(enabled_button("获取可用模型"));
    window->find("//*[@role='status'][normalize-space()='已勾选上次导入的 2 个模型。']");
    EXPECT_EQ(is_checked("input[aria-label='导入 gpt-5.4']"), true);
    EXPECT_EQ(is_checked("input[aria-label='导入 gpt-5.4-mini']"), true);
    window->screenshot(screenshots / "kept-choices-models.png");
    window->find(enabled_button("导入 Codex 终端版"));

    // The choices are the core's now, beside its other state, and the page keeps none.
    const std::string stored =
        window->execute("return JSON.stringify(Object.entries(localStorage))").get<std::string>();
    EXPECT_EQ(stored.find("ferrolink.choices.v1"), std::string::npos) << stored;
    EXPECT_EQ(stored.find(e2e_api_key), std::string::npos) << stored;
    EXPECT_NE(read_bytes(m_home / ".ferrolink/choices.json").find("gpt-5.4-mini"),
              std::string::npos);
    for (const auto& [path, bytes] : snapshot(m_home / ".ferrolink", true))
        EXPECT_EQ(bytes.find(e2e_api_key), std::string::npos) << path;
}

// A restore diff far taller than the window, scrolled to its end inside the dialog in the
// real web view (WebKitGTK once took its page down on that): the page keeps answering, and the
// dialog's buttons stay in view at the window's default and minimum sizes.
TEST_F(WindowTest, ScrollsALongRestoreDiffInsideTheDialogWithItsButtonsInView) {
    const ClientFixture fixture("codex-desktop", m_home, m_station.url());
    write_tree(m_home, fixture.before());
    const Tree original = snapshot(m_home);
    auto window = open_window();
    add_local_station(*window);
    window->click(enabled_button("下一步"));
    pick_client(*window, "Codex", "桌面版");
    window->click(enabled_button("下一步"));
    window->type("//input[@placeholder='粘贴你的 API 密钥']", e2e_api_key);
    window->click(enabled_button("获取可用模型"));
    window->click("//input[@aria-label='导入 gpt-5.4']");
    window->find("//section[@aria-label='将写入的文件']//li[@class='file-change']");
    window->click(enabled_button("导入 Codex 桌面版"));
    window->find(with_text("h2", "配置已写入，等待客户端重启"));

    // Lines the user added after the import: undoing them too makes a diff of 400 lines.
    {
        std::ofstream config(m_home / ".codex/config.toml", std::ios::app);
        for (int line = 1; line <= 400; ++line) config << "# added by hand " << line << "\n";
    }
    window->click(enabled_button("恢复原配置"));
    const std::string dialog = "//*[@role='dialog']";
    window->click(dialog + "//label[.//span[normalize-space()='同时撤销导入后的配置改动']]//input");
    window->click(dialog + "//button[contains(., 'config.toml')]");
    window->find(dialog + "//*[contains(@class, 'diff-view')]");

    // Frame by frame, as a wheel would, to the last line.
    const std::string scroll_to_end = R"js(
        const done = arguments[arguments.length - 1];
        const view = document.querySelector('[role=dialog] .diff-view');
        const step = () => {
            if (view.scrollTop + view.clientHeight >= view.scrollHeight - 1) {
                const rows = view.querySelectorAll('.diff-row');
                done(rows[rows.length - 1].textContent);
                return;
            }
            view.scrollTop += 60;
            requestAnimationFrame(step);
        };
        step();
    )js";
    EXPECT_NE(window->execute_async(scroll_to_end).get<std::string>().find("added by hand 400"),
              std::string::npos);
    window->screenshot(screenshots / "restore-long-diff-end.png");

    const std::string restore_in_view = R"js(
        const body = document.querySelector('[role=dialog] .dialog-scroll');
        body.scrollTop = body.scrollHeight;
        const button = [...document.querySelectorAll('[role=dialog] button')]
            .find((b) => b.textContent.trim() === '恢复');
        const rect = button.getBoundingClientRect();
        return [rect.top >= 0 && rect.bottom <= window.innerHeight, window.innerHeight];
    )js";
    EXPECT_EQ(window->execute(restore_in_view), Json::array({true, 800}));
    // No screenshot after the resize: WebKit's never answers for a view rendered without
    // compositing once it was resized.
    window->command("POST", "/window/rect", {{"width", 380}, {"height", 620}});
    EXPECT_EQ(window->execute_async(scroll_to_end).get<std::string>().find("added by hand 400") !=
                  std::string::npos,
              true);
    EXPECT_EQ(window->execute(restore_in_view), Json::array({true, 620}));

    window->click(dialog + enabled_button("恢复"));
    window->find(dialog + with_text("strong", "已恢复"));
    EXPECT_EQ(snapshot(m_home), original);
}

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
