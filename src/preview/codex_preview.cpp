/*
 * Continues a preview result with what is specific to Codex: it works out the web search mode,
 * writes the summary, appends warnings and may set the blocking reason. It reads the parsed config
 * and the selection and changes nothing but `result`. It fails only when the web search mode
 * cannot be worked out; other findings travel as warnings or as `blocked`. Warnings already in the
 * result stay in front, since this code only appends.
 */
#include <algorithm>
#include <array>
#include <iterator>

#include "preview/steps.h"

namespace ferrolink::preview::detail {

namespace {

namespace toml = patch::toml;

constexpr std::array<std::string_view, 4> global_tuning_keys = {
    "model_context_window", "model_auto_compact_token_limit", "model_supports_reasoning_summaries",
    "model_verbosity"};

std::string_view web_search_label(std::string_view value) {
    // Anything but these two values reads as off, so a further mode would be shown as off until it
    // gets a line here.
    if (value == "live") return "实时";
    if (value == "cached") return "缓存";
    return "关闭";
}

bool has_global_tuning(const toml::Document& config) {
    // Only presence counts: one of the keys is enough, whatever value it holds.
    return std::ranges::any_of(global_tuning_keys,
                               [&](std::string_view key) { return config.get({key}).has_value(); });
}

// Profile files are Codex's own layering, made by the user: a warning, not a block.
void warn_overriding_profiles(SetupPreview& result, const paths::Paths& paths) {
    const auto files = codex_config::overriding_profile_files(paths);
    if (files.empty()) return;
    result.warnings.push_back("Codex 配置目录中的 profile 文件 " + joined(files, "、") +
                              " 设置了自己的服务商、模型或模型目录；用 --profile 启动这些 profile "
                              "时会绕过本次导入。");
}

}  // namespace

Result<void> preview_codex(SetupPreview& result, const paths::Paths& paths,
                           const codex_config::Config& codex,
                           const models::PreparedSelection& selection,
                           const compatibility::Compatibility& compatibility) {
    const toml::Document& config = codex.document;
    auto web_search = codex_config::web_search_value(selection.options, config);
    if (!web_search) return fail(web_search.error());

    result.summary = "保留图片、上下文和思考能力；联网搜索：" +
                     std::string(web_search_label(*web_search)) + "。";
    result.details.emplace_back("API 密钥绑定到当前服务商；保留原官方登录和凭据存储方式。");
    if (*web_search != "disabled") {
        result.warnings.emplace_back(
            "联网搜索需要线路支持对应工具；模型目录不能证明搜索可用，搜索还可能产生额外费用。");
        std::ranges::move(compatibility::release_warnings(selection.client, compatibility.version,
                                                          compatibility::Reliance::WebSearch),
                          std::back_inserter(result.warnings));
    }
    // Assigned only when there is a refusal, so a blocking reason set earlier is kept otherwise.
    // The steps below still run, and a blocked preview lists its warnings too.
    if (auto refusal = codex_config::profile_refusal(config)) result.blocked = std::move(refusal);
    if (codex_config::has_reserved_provider(config)) {
        result.warnings.emplace_back(
            "检测到占用 Codex "
            "保留名称的旧服务商表，将备份并移除这些不兼容表；其他服务商配置保留。");
    }
    if (has_global_tuning(config)) {
        result.warnings.emplace_back(
            "已保留原有全局容量、思考或输出偏好；这些设置可能覆盖按模型生成的能力，请确认它们也适合"
            "新线路。");
    }
    warn_overriding_profiles(result, paths);
    result.warnings.emplace_back(
        "项目 "
        ".codex/config.toml、启动参数和组织策略仍可覆盖本机配置；请在新会话中确认生效的服务商。");
    return {};
}

}  // namespace ferrolink::preview::detail
