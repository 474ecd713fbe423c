#include "cli/hints.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "cli/fields.h"
#include "cli/selection.h"
#include "cli/text.h"
#include "cli/texts.h"

namespace ferrolink::cli {

namespace {

using Lines = std::vector<std::string>;

// Holds references only, so it must not outlive the call of hints_for that builds it.
struct Context {
    const Options& options;
    const Json& discovery;
};

bool given(const Options& options, const std::string& id) {
    return std::ranges::find(options.models, id) != options.models.end();
}

Lines restore_command(const Context& context) {
    std::string words = "restore";
    if (context.options.client)
        words += " --client " + std::string(storage_name(*context.options.client));
    return {text(Text::RunCommand, {command_to_run(words, context.options)})};
}

Lines roles_not_selected(const Context& context) {
    Lines lines;
    for (const auto& [role, model] : context.options.roles) {
        if (!given(context.options, model))
            lines.push_back(text(Text::RoleNotSelected, {shown(role), shown(model)}));
    }
    return lines;
}

Lines default_not_selected(const Context& context) {
    // parse_options fills a missing default with the first model, so this names a model only when
    // --default was given.
    if (given(context.options, context.options.default_model)) return {};
    return {text(Text::DefaultNotSelected, {shown(context.options.default_model)})};
}

Lines not_offered(const Context& context) {
    std::unordered_set<std::string> offered, seen;
    for (const auto& model : field(context.discovery, "models")) {
        const Json& id = field(model, "id");
        if (id.is_string()) offered.insert(id.get<std::string>());
    }
    std::vector<std::string> missing, repeated;
    for (const auto& id : context.options.models) {
        if (!offered.contains(id)) missing.push_back(id);
        if (!seen.insert(id).second) repeated.push_back(id);
    }
    Lines lines;
    if (!missing.empty()) lines.push_back(text(Text::NotOffered, {listed(missing)}));
    if (!repeated.empty()) lines.push_back(text(Text::GivenTwice, {listed(repeated)}));
    return lines;
}

// The models of the selection that the discovery says the import refuses.
Lines not_importable(const Context& context) {
    if (!context.options.client) return {};
    std::unordered_set<std::string> refusing;
    for (const auto& model : field(context.discovery, "models")) {
        if (field(model, "refusal").is_string()) refusing.insert(raw_text(field(model, "id")));
    }
    std::vector<std::string> refused;
    for (const auto& id : context.options.models) {
        if (refusing.contains(id)) refused.push_back(id);
    }
    if (refused.empty()) return {};
    return {text(Text::NotImportable, {wire_name(*context.options.client), listed(refused)})};
}

Lines light_model_role(const Context&) {
    return {text(Text::UseOption, {"--role haiku=ID"})};
}

Lines model_count(const Context&) {
    return {text(Text::UseOption, {"--model ID..."})};
}

Lines leave_out_model(const Context&) {
    return {std::string(text(Text::LeaveOutModel))};
}

Lines web_search_mode(const Context&) {
    return {text(Text::UseOption, {"--web-search disabled|cached|live"})};
}

Lines other_model_or_client(const Context&) {
    return {text(Text::UseOption, {"--model ID... / --client CLIENT"})};
}

// The command line fetches the models anew on every run.
Lines run_again(const Context&) {
    return {std::string(text(Text::RunAgain))};
}

struct Hint {
    std::string_view fragment;
    Lines (*lines)(const Context&);
};

// Fragments of the system's messages that name a control of the window, as the core
// words them, with what does the same on the command line.
constexpr std::array<Hint, 14> hints = {{
    {"请先点击恢复配置", restore_command},
    {"用途模型必须来自本次已勾选的模型", roles_not_selected},
    {"请从已勾选模型中指定一个默认模型", default_not_selected},
    {"所选模型不在本次密钥返回的目录中", not_offered},
    {"图片生成、语音或嵌入专用模型", not_importable},
    {"请只勾选兼容模型", not_importable},
    {"可在高级设置中选择已勾选的轻量模型", light_model_role},
    {"请勾选 1–200 个需要导入的模型", model_count},
    {"或取消勾选该模型后重试", leave_out_model},
    {"请选择关闭、缓存或实时搜索", web_search_mode},
    {"请选择其他模型或客户端", other_model_or_client},
    {"请先获取可用模型", run_again},
    {"重新获取", run_again},
    {"刷新", restore_command},  // the restore's preview or status, read anew by a new run
}};

}  // namespace

std::vector<std::string> hints_for(std::string_view message, const Options& options,
                                   const Json& discovery) {
    const Context context{options, discovery};
    // The first fragment found decides, and later ones are not tried. The match is on exact bytes,
    // so a message reworded in the core loses its hint without any error.
    for (const Hint& hint : hints) {
        if (message.find(hint.fragment) != std::string_view::npos) return hint.lines(context);
    }
    return {};
}

std::string command_to_run(std::string_view words, const Options& options) {
    std::string command = "ferrolink " + std::string(words);
    if (options.home) command += " --home " + shown(options.home->string());
    return command;
}

std::vector<std::string> kept_key_lines(const Options& options, const Json& discovery) {
    if (field(discovery, "keyRemembered") != true) return {};
    const std::string forget =
        command_to_run("keys forget --station " + shown(options.station), options);
    return {text(Text::KeyStaysKept, {forget})};
}

}  // namespace ferrolink::cli
