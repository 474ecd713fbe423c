#include <algorithm>
#include <charconv>

#include "compatibility/detect.h"

namespace ferrolink::compatibility {

namespace {

// The programs whose releases were measured; the desktop apps number theirs apart.
enum class Program { Codex, ClaudeCode };

std::optional<Program> measured_program(Client client) {
    switch (client) {
        case Client::Codex:
            return Program::Codex;
        case Client::Claude:
        case Client::ClaudeVscode:
            return Program::ClaudeCode;
        case Client::ClaudeDesktop:
        case Client::CodexDesktop:
            return std::nullopt;
    }
    return std::nullopt;
}

struct ReleaseGap {
    Program program;
    Reliance reliance;
    /// The first release that honours it.
    std::array<std::uint32_t, 3> fixed_in;
    std::string_view left_undone;
};

// What the releases do with what an import writes, found by running each release tried
// (the README's "Tested with" lists them) against a local station after an import.
constexpr std::array<ReleaseGap, 4> release_gaps = {{
    {Program::Codex,
     Reliance::Always,
     {0, 120, 0},
     "不读取 model_catalog_json：模型目录给出的上下文长度和思考强度不会生效"},
    {Program::Codex,
     Reliance::WebSearch,
     {0, 100, 0},
     "不读取顶层 web_search：本次的联网搜索设置不会生效"},
    {Program::ClaudeCode,
     Reliance::FableRole,
     {2, 1, 220},
     "没有 fable 别名：本次写入的 fable 角色模型不会生效"},
    {Program::ClaudeCode,
     Reliance::Always,
     {2, 1, 220},
     "不执行 availableModels：所选模型之外的模型仍可在客户端中选用"},
}};

std::string_view program_name(Program program) {
    return program == Program::Codex ? "Codex" : "Claude Code";
}

// One version part: an unsigned 32-bit decimal number, optionally after one "+",
// with anything from the first "-" on (a pre-release tag) ignored.
std::optional<std::uint32_t> version_part(std::string_view piece) {
    piece = piece.substr(0, piece.find('-'));
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return number;
}

}  // namespace

std::string detail::release_text(const std::array<std::uint32_t, 3>& release) {
    return std::to_string(release[0]) + "." + std::to_string(release[1]) + "." +
           std::to_string(release[2]);
}

std::optional<std::array<std::uint32_t, 3>> detail::version_numbers(std::string_view version) {
    std::array<std::uint32_t, 3> parts{};
    std::size_t start = 0;
    for (auto& part : parts) {
        if (start > version.size()) return std::nullopt;  // fewer than three parts
        const auto dot = std::min(version.find('.', start), version.size());
        auto number = version_part(version.substr(start, dot - start));
        if (!number) return std::nullopt;
        part = *number;
        start = dot + 1;
    }
    return parts;
}

bool version_before(std::string_view version, std::array<std::uint32_t, 3> threshold) {
    const auto numbers = detail::version_numbers(version);
    return numbers && *numbers < threshold;
}

std::vector<std::string> release_warnings(Client client, const std::optional<std::string>& version,
                                          Reliance reliance) {
    const auto program = measured_program(client);
    std::vector<std::string> warnings;
    if (!program || !version) return warnings;
    for (const auto& gap : release_gaps) {
        if (gap.program != *program || gap.reliance != reliance) continue;
        if (!version_before(*version, gap.fixed_in)) continue;
        warnings.push_back(std::string(program_name(gap.program)) + " " + *version + " " +
                           std::string(gap.left_undone) + "；" +
                           detail::release_text(gap.fixed_in) + " 起支持，请升级后重新导入。");
    }
    return warnings;
}

}  // namespace ferrolink::compatibility
