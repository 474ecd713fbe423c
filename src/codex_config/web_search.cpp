/*
 * Chooses the text for `web_search`: an explicit choice gives its wire name without a look at the
 * document, and Preserve alone consults the value already there.
 */
#include "codex_config/codex_config.h"

namespace ferrolink::codex_config {

namespace {

using setup_options::WebSearchMode;

Result<std::string> preserved(const patch::toml::Document& config) {
    const auto current = config.get({"web_search"});
    if (!current) return std::string("disabled");
    const std::string* text = current->as<std::string>();
    // Texts match exactly, so "Live" is refused just as a number or a boolean is.
    if (text != nullptr && (*text == "live" || *text == "cached" || *text == "disabled"))
        return *text;
    return fail("原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。");
}

}  // namespace

Result<std::string> web_search_value(const setup_options::SetupOptions& options,
                                     const patch::toml::Document& config) {
    if (options.web_search == WebSearchMode::Preserve) return preserved(config);
    return std::string(wire_name(options.web_search));
}

}  // namespace ferrolink::codex_config
