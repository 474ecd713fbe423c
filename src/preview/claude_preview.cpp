/*
 * Fills in the preview of a Claude import: what will be configured, what the user should be warned
 * about, whether the import is blocked, and whether tools will be loaded on demand. preview_claude
 * makes one ClaudeRun and passes it through the steps, which append to the shared result. The
 * models' verdicts and the user's mode first settle run.enabled; local settings and version checks
 * can then turn it off but not on. Its final value is copied into the result last, so a new check
 * that affects it must run before that copy.
 */
#include <algorithm>
#include <array>
#include <iterator>

#include "claude_config/claude_config.h"
#include "common/ascii.h"
#include "common/utf8.h"
#include "preview/steps.h"

namespace ferrolink::preview::detail {

namespace {

using capabilities::State;
using setup_options::ToolSearchMode;

constexpr std::string_view betas_variable = "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS";

// Claude Code variables that tune what the model may do; a leftover from an
// older route can hold a model back or cost money.
constexpr std::array<std::string_view, 15> capability_tuning_variables = {
    "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS",
    "CLAUDE_CODE_DISABLE_ARTIFACT",
    "ENABLE_TOOL_SEARCH",
    "CLAUDE_CODE_DISABLE_THINKING",
    "DISABLE_INTERLEAVED_THINKING",
    "CLAUDE_CODE_ALWAYS_ENABLE_EFFORT",
    "CLAUDE_CODE_EXTRA_BODY",
    "CLAUDE_CODE_ENABLE_FINE_GRAINED_TOOL_STREAMING",
    "CLAUDE_CODE_AUTO_MODE_SERVER",
    "CLAUDE_CODE_MAX_CONTEXT_TOKENS",
    "CLAUDE_CODE_AUTO_COMPACT_WINDOW",
    "CLAUDE_CODE_MAX_OUTPUT_TOKENS",
    "CLAUDE_CODE_DISABLE_1M_CONTEXT",
    "CLAUDE_CODE_DISABLE_UNKNOWN_MODEL_WINDOW_ENFORCEMENT",
    "CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY",
};

constexpr std::string_view tool_search_denied_warning =
    "本机权限禁止了 "
    "ToolSearch，已保留该权限规则。工具将完整加载；如需按需加载，请先调整权限再重新导入。";
constexpr std::string_view betas_off_warning =
    "本机禁用了实验性功能，工具按需加载无法生效。已保留你的设置；如需启用，请调整 "
    "CLAUDE_CODE_DISABLE_EXPERIMENTAL_BETAS 后重新导入。";

// Matches the exact, case-sensitive name, unlike flag values, which are compared in lower case.
bool is_capability_tuning(std::string_view name) {
    return std::ranges::find(capability_tuning_variables, name) !=
           capability_tuning_variables.end();
}

bool is_claude_code(Client client) {
    return client == Client::Claude || client == Client::ClaudeVscode;
}

bool flag_text_set(std::string_view text) {
    const std::string lowered = to_ascii_lower(text);
    return lowered == "1" || lowered == "on" || lowered == "yes" || lowered == "true";
}

// true, the integer 1, or "1", "on", "yes", "true" in any ASCII case.
bool flag_set(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value == 1;
    // Anything else counts as unset, including the null that callers pass for a missing key. The
    // number 1.0 is also unset, since it is not stored as an integer.
    return value.is_string() && flag_text_set(value.get_ref<const std::string&>());
}

bool environment_flag_set(const Environment& environment, std::string_view name) {
    const auto value = environment.variable(name);
    return value && flag_text_set(*value);
}

// One Claude preview under way: its inputs, the result so far and the tool-search decision.
struct ClaudeRun {
    // The references are borrowed from the arguments of preview_claude, so a run must not outlive
    // that call.
    SetupPreview& result;
    const paths::Paths& paths;
    const models::PreparedSelection& selection;
    const compatibility::Compatibility& compatibility;
    const Surroundings& surroundings;
    bool enabled = false;

    // Clears the decision and records the reason together. The warning is added even when the
    // decision was already off, so the user still learns of each obstacle.
    void turn_off(std::string_view warning) {
        enabled = false;
        result.warnings.emplace_back(warning);
    }
};

// ---- What will be configured (Claude Code only) ----

// One line for the many empty variables, which would otherwise read as a mistake.
void describe_blanked(SetupPreview& result) {
    // The count comes from the list itself, so the sentence stays right when variables are added
    // or removed.
    const auto names = claude_config::blanked_variables();
    result.details.push_back(
        "其他服务商的 " + std::to_string(names.size()) +
        " 个环境变量写为空值（CLAUDE_CODE_USE_* 云服务开关，以及 ANTHROPIC_API_KEY "
        "等旧凭据、请求头和模型变量），使 Claude Code 无法回退到其他凭据或服务商。");
}

void describe_roles(ClaudeRun& run) {
    SetupPreview& result = run.result;
    const auto& selection = run.selection;
    const auto roles = claude_config::role_models(selection);
    const std::string& haiku = roles.at("haiku");
    // An empty subagent role means that no model is forced on subagents, and the line below says
    // so instead of showing a blank name.
    const std::string& subagent = roles.at("subagent");
    result.details.push_back(
        "轻量后台任务：" + haiku + "；子代理：" +
        (subagent.empty() ? std::string("遵循子代理自身配置／当前会话") : subagent) + "。");
    for (const char* role : {"sonnet", "opus", "fable"}) {
        result.details.push_back(std::string(role) + " 别名：" + roles.at(role));
    }
    result.details.emplace_back("第三方网关关闭自动模式的服务端分类检查；保留权限审批设置。");
    describe_blanked(result);
    result.details.emplace_back(
        "写入的 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 也会关闭 Claude Code "
        "的自动更新；请不时运行 "
        "claude update 手动更新。");
    result.details.push_back(
        "配置位置：" + to_valid_utf8(run.paths.target(paths::FileKind::ClaudeSettings).native()));
    // Compares the resolved role, so the warning appears whether the default model was picked for
    // light tasks or merely fell to them.
    if (haiku == selection.default_model) {
        result.warnings.emplace_back(
            "轻量后台任务也使用默认模型，费用按该模型计算；可在高级设置中选择已勾选的轻量模型。");
    }
    result.warnings.emplace_back(
        "项目设置、组织管理策略和启动命令仍可能覆盖本机设置；重新启动客户端后可在 /context "
        "检查实际 MCP "
        "占用。设置了 alwaysLoad 的工具仍会提前加载。");
    // The two Claude Code entries share one settings file, so restoring one can undo what the
    // other imported later. A state file that cannot be inspected counts as no restore point here,
    // because this step only adds advice.
    const Client other = selection.client == Client::Claude ? Client::ClaudeVscode : Client::Claude;
    if (run.paths.has_backup(other).value_or(false)) {
        result.warnings.emplace_back(
            "终端与 VS Code 共用 Claude Code "
            "设置，另一入口也已有恢复点；恢复时请检查共享文件，避免覆盖后来导入的线路。");
    }
}

// ---- The station's verdicts ----

State tool_search_state(const models::PreparedSelection& selection) {
    // The weakest verdict wins: one Unsupported model settles the matter at once, and one Unknown
    // lowers the rest. Supported, Supported, Unknown gives Unknown; adding an Unsupported model
    // gives Unsupported. With no models selected the result stays Supported.
    State state = State::Supported;
    for (const auto& model : selection.selected_models) {
        // Routes of these families are known to lack tool search, whatever the station says.
        if (model.find("claude-3") != std::string::npos || model.starts_with("claude-haiku-4-0")) {
            return State::Unsupported;
        }
    }
    for (const auto& model : selection.selected_models) {
        auto verdicts = selection.capabilities.models.find(model);
        // A model without an entry has not been tested, which is Unknown and not a refusal.
        const State verdict = verdicts == selection.capabilities.models.end()
                                  ? State::Unknown
                                  : verdicts->second.claude_tool_search.status;
        if (verdict == State::Unsupported) return State::Unsupported;
        // The loop goes on after an Unknown, since a later model may still be Unsupported.
        if (verdict == State::Unknown) state = State::Unknown;
    }
    return state;
}

void block_unsupported_messages(SetupPreview& result, const models::PreparedSelection& selection) {
    std::vector<std::string> refused;
    // All refused models are collected before blocking, so one message can name them together. An
    // Unknown verdict does not block.
    for (const auto& model : selection.selected_models) {
        if (selection.capabilities.lookup(model).messages.status == State::Unsupported)
            refused.push_back(model);
    }
    if (!refused.empty()) result.blocked = unsupported_route_message(refused);
}

// The user's mode against the verdict.
void decide_tool_search(ClaudeRun& run) {
    SetupPreview& result = run.result;
    const ToolSearchMode mode = run.selection.tool_search;
    const State state = result.tool_search_state;
    switch (mode) {
        case ToolSearchMode::Auto:
            // Auto needs a proven Supported, while Enabled below accepts Unknown as well. For an
            // Unknown selection Auto therefore ends off and Enabled ends on, with the extra
            // warning at the end of this function.
            run.enabled = state == State::Supported;
            break;
        case ToolSearchMode::Disabled:
            run.enabled = false;
            break;
        case ToolSearchMode::Enabled:
            // A manual request that meets a known refusal blocks the import, where Auto would just
            // continue with tool search off.
            run.enabled = state != State::Unsupported;
            if (!run.enabled)
                result.blocked =
                    "所选模型包含已确认不支持工具按需加载的线路，请使用自动模式或关闭。";
            break;
    }
    // These two warnings depend on the verdict alone, so they also appear when the user has chosen
    // Disabled.
    if (state == State::Unknown) {
        result.warnings.emplace_back(
            "所选模型尚未全部完成工具按需加载验证。自动模式会完整加载 MCP "
            "定义，可能增加起始上下文；连接器不会偷偷发送收费测试请求。");
    }
    if (state == State::Unsupported) {
        result.warnings.emplace_back(
            "所选模型包含不支持工具按需加载的线路，将完整加载 MCP "
            "工具定义；工具较多时起始上下文会增大。");
    }
    if (mode == ToolSearchMode::Enabled && state == State::Unknown) {
        result.warnings.emplace_back(
            "你已手动开启未经验证的工具按需加载；若对话或工具调用失败，请切回自动模式重新导入。");
    }
}

// ---- Local settings that decide whether tool search can take effect (Claude Code only) ----

const Json& env_of(const Json& settings) {
    // Static because the function returns a reference: a local empty object would be gone before
    // the caller read it.
    static const Json empty = Json::object();
    auto env = settings.find("env");
    return env == settings.end() ? empty : *env;
}

bool has_old_tuning(const Json& settings) {
    const Json& env = env_of(settings);
    // Three names from the tuning list are left out and CLAUDE_CODE_EFFORT_LEVEL, which is not in
    // the list, is added. An env holding just ENABLE_TOOL_SEARCH gives false; one with
    // CLAUDE_CODE_MAX_OUTPUT_TOKENS gives true. Values are not looked at, so an empty one counts
    // too.
    const bool tuned = std::ranges::any_of(env.items(), [](const auto& member) {
        const std::string& name = member.key();
        return (is_capability_tuning(name) && name != "ENABLE_TOOL_SEARCH" &&
                name != "CLAUDE_CODE_AUTO_MODE_SERVER" && name != "CLAUDE_CODE_DISABLE_ARTIFACT") ||
               name == "CLAUDE_CODE_EFFORT_LEVEL";
    });
    return tuned || settings.contains("effortLevel");
}

bool tool_search_denied(const Json& settings) {
    const auto permissions = settings.find("permissions");
    // A missing or differently shaped permissions or deny entry is read as no denial.
    if (permissions == settings.end() || !permissions->is_object()) return false;
    const auto deny = permissions->find("deny");
    if (deny == permissions->end() || !deny->is_array()) return false;
    return std::ranges::any_of(*deny, [](const Json& rule) {
        if (!rule.is_string()) return false;
        const std::string& text = rule.get_ref<const std::string&>();
        // The opening parenthesis lets a rule with an argument match while a longer tool name that
        // merely begins with ToolSearch does not.
        return text == "ToolSearch" || text == "MCPSearch" || text == "*" ||
               text.starts_with("ToolSearch(");
    });
}

// VS Code can wrap the Claude process and hand it variables of its own.
bool check_vscode(SetupPreview& result, const Json& settings) {
    const Json wrapper = settings.value("claudeCode.claudeProcessWrapper", Json());
    if (wrapper.is_string() && !wrapper.get_ref<const std::string&>().empty()) {
        result.warnings.emplace_back(
            "VS Code 使用自定义 Claude "
            "启动器；其版本、启动参数和环境可能覆盖本次设置，请重新加载窗口后确认。");
    }
    const Json variables = settings.value("claudeCode.environmentVariables", Json());
    // The list holds objects with a name and a value, not a plain map, so each entry is searched;
    // one matching entry that is set is enough.
    if (!variables.is_array()) return false;
    return std::ranges::any_of(variables, [](const Json& variable) {
        return variable.is_object() && variable.value("name", Json()) == betas_variable &&
               flag_set(variable.value("value", Json()));
    });
}

void check_versions(ClaudeRun& run) {
    const auto& version = run.compatibility.version;
    // With no known version there is nothing to compare, so tool search keeps its earlier decision
    // and no release warnings are added.
    if (!version) return;
    // The thresholds overlap: 2.1.10 turns tool search off and also gets the menu warning below,
    // 2.1.100 gets the menu warning alone, and 2.1.242 gets neither.
    if (version_before(*version, {2, 1, 14})) {
        run.turn_off(
            "此 Claude Code 版本不在原生工具搜索开关支持范围内，请升级到最新版本后重新导入。");
    }
    if (version_before(*version, {2, 1, 242})) {
        run.result.warnings.emplace_back(
            "当前 Claude Code 早于 "
            "2.1.242，不支持完整自定义模型菜单；请升级后使用本次勾选的多模型菜单。");
    }
    // Every import writes the fable role, so a release without the alias always misses it.
    std::ranges::move(compatibility::release_warnings(run.selection.client, version,
                                                      compatibility::Reliance::FableRole),
                      std::back_inserter(run.result.warnings));
}

// Variables inherited by this process that Claude Code would also inherit when
// started from the same shell. Only names are reported: values may be keys.
void check_inherited(ClaudeRun& run) {
    SetupPreview& result = run.result;
    const Surroundings& surroundings = run.surroundings;
    std::vector<std::string> names;
    for (const auto& entry : surroundings.environment_entries()) {
        // An empty variable carries no credential or route, so it is not reported.
        if (entry.value.empty()) continue;
        if (claude_config::is_provider_variable(entry.name) || is_capability_tuning(entry.name)) {
            names.push_back(to_valid_utf8(entry.name));
        }
    }
    if (!names.empty()) {
        result.warnings.push_back(
            "检测到进程继承的服务商环境变量：" + joined(names, "、") +
            "。新配置会清空常见旧凭据与路由；终端启动脚本、其他进程和组织设置仍需在重启后核对。");
    }
    // A host that manages the provider blocks the import outright, whatever the list of names
    // above contained.
    if (environment_flag_set(surroundings.environment, "CLAUDE_CODE_PROVIDER_MANAGED_BY_HOST")) {
        result.blocked = "当前 Claude Code 由宿主应用管理服务商，请在宿主中修改配置。";
    }
}

void check_local_settings(ClaudeRun& run, const ClientFiles& files, const Json& settings) {
    const paths::Paths& paths = run.paths;
    if (has_old_tuning(settings)) {
        run.result.warnings.emplace_back(
            "检测到原有思考强度、上下文或实验兼容设置，已保留；若来自旧线路，可能限制模型能力或增加"
            "费用。");
    }
    bool betas_off = flag_set(env_of(settings).value(betas_variable, Json()));
    // check_vscode stands on the left of the || so that it runs even when betas_off is already
    // true; swapped, its wrapper warning would be lost.
    if (files.vscode) betas_off = check_vscode(run.result, files.vscode->value) || betas_off;
    // A sandboxed preview must not depend on the variables of the process that runs it, so the
    // environment is left out here and in check_inherited below.
    if (!paths.sandbox)
        betas_off = betas_off || environment_flag_set(run.surroundings.environment, betas_variable);
    const bool denied = tool_search_denied(settings);
    // One warning is given even if both causes apply, and the permission rule takes precedence.
    if (betas_off || denied) run.turn_off(denied ? tool_search_denied_warning : betas_off_warning);
    check_versions(run);
    if (!paths.sandbox) check_inherited(run);
}

void check_desktop_version(ClaudeRun& run) {
    const auto& version = run.compatibility.version;
    if (version) {
        // A known older version, such as 1.40608.9, turns tool search off. An unknown version
        // leaves the decision alone and, outside a sandbox, adds a warning.
        if (version_before(*version, {1, 40609, 0})) {
            run.turn_off(
                "请升级 Claude 桌面版至 1.40609.0 "
                "或更新版本，再启用工具按需加载；旧版可能额外启用其他实验协议。");
        }
    } else if (!run.paths.sandbox) {
        run.result.warnings.emplace_back(
            "无法自动确认 Claude 桌面版版本；请使用 1.40609.0 "
            "或更新版本。旧版可能忽略按需加载开关或同时启用其他实验协议。");
    }
}

}  // namespace

void preview_claude(SetupPreview& result, const ClientFiles& files,
                    const models::PreparedSelection& selection,
                    const compatibility::Compatibility& compatibility,
                    const Surroundings& surroundings) {
    ClaudeRun run{result, files.paths, selection, compatibility, surroundings};
    const bool claude_code = is_claude_code(selection.client);
    if (claude_code) describe_roles(run);
    // The verdict must be stored before decide_tool_search runs, because that step reads it from
    // the result.
    result.tool_search_state = tool_search_state(selection);
    block_unsupported_messages(result, selection);
    decide_tool_search(run);
    // The presence of Claude Code settings selects the checks: with them the local settings are
    // examined, without them the desktop version is.
    if (files.claude) {
        check_local_settings(run, files, files.claude->value);
    } else {
        check_desktop_version(run);
    }
    result.tool_search_enabled = run.enabled;
    result.summary = run.enabled ? "工具按需加载已开启：先搜索，再加载需要的 MCP 工具。"
                                 : "工具按需加载已关闭：MCP 工具定义会完整进入上下文。";
}

}  // namespace ferrolink::preview::detail
