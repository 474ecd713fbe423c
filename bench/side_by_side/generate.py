#!/usr/bin/env python3
"""Deterministic inputs for the side-by-side benches, each just under --size
bytes and checked by parsing it back.

  generate.py toml  --size 1M [--seed 1] -o config-1M.toml
  generate.py jsonc --size 1M [--seed 1] -o settings-1M.jsonc
  generate.py json  --size 1M [--seed 1] [--indent 2|4|tab] -o settings-1M.json

toml:  a Codex config.toml: top-level keys (strings, arrays, an inline table,
       multi-line basic and literal strings, dotted keys under a comment),
       then [model_providers.*] tables interleaved with [profiles.*] (each with
       a nested sandbox table), [mcp_servers.*] and [projects."<path>"];
       own-line and trailing comments, CJK and emoji. [model_providers.openai]
       sits at about 40 % of the file, an old [model_providers.ferrolink] at
       about 70 %, both with a comment above their header.
jsonc: a VS Code settings.json with 4-space indent, // and /* */ comments,
       trailing commas, nested objects and arrays, CJK and emoji; an existing
       "claudeCode.environmentVariables" array at about 50 %, and no
       "claudeCode.disableLoginPrompt".
json:  a Claude Code settings.json in canonical layout (Python's json.dumps
       with the unit, final newline), holding "model", "apiKeyHelper", an
       "env" with AWS_PROFILE and some of the edited variables, and large
       "permissions", "enabledPlugins" and "hooks" members.
"""

import argparse
import json
import random
import tomllib

import common

WORDS = ["relay", "gateway", "中转", "镜像", "edge", "north", "south", "备用", "fast", "lab"]
EMOJI = ["🚀", "🧩", "✅", "🔒", "🌏", "⚙️"]


def fill(size, preamble, blocks, specials, epilogue=""):
    """preamble + blocks (an endless iterator of texts) + epilogue, under `size`
    bytes. specials maps a fraction of the size to a text inserted there once."""
    parts = [preamble]
    used = len(preamble.encode()) + len(epilogue.encode())
    pending = sorted(specials.items())
    reserve = sum(len(text.encode()) for _, text in pending)
    for block in blocks:
        while pending and used >= pending[0][0] * size:
            text = pending.pop(0)[1]
            parts.append(text)
            used += len(text.encode())
            reserve -= len(text.encode())
        length = len(block.encode())
        if used + length + reserve > size:
            break
        parts.append(block)
        used += length
    parts.extend(text for _, text in pending)
    parts.append(epilogue)
    return "".join(parts)


# --- TOML ------------------------------------------------------------------

TOML_PREAMBLE = """\
# Codex configuration 配置 {emoji}
# Generated for the side-by-side benches (seed {seed}).

model = "gpt-5-codex"
model_provider = "provider-0001"  # the default provider
model_reasoning_effort = "high"
approval_policy = "on-request"
sandbox_mode = "workspace-write"
notify = ["notify-send", "Codex", "任务完成 ✅"]
shell_environment_policy = {{ inherit = "core", exclude = ["AWS_*", "AZURE_*"], set = {{ LANG = "zh_CN.UTF-8" }} }}
instructions = \"\"\"
Answer briefly.
回答要简洁，先给结论。
\"\"\"
windows_profile = '''
C:\\Users\\dev\\AppData\\Roaming\\codex
'''

# Terminal interface
tui.notifications = true
tui.animations = false
history.persistence = "save-all"

"""


def toml_blocks(rng):
    index = 0
    while True:
        index += 1
        kind = rng.random()
        if kind < 0.5:
            yield toml_provider(rng, index)
        elif kind < 0.7:
            yield toml_profile(rng, index)
        elif kind < 0.85:
            yield toml_mcp_server(rng, index)
        else:
            yield toml_project(rng, index)


def toml_provider(rng, index):
    word = rng.choice(WORDS)
    comment = f"# {word} provider {index:04d} {rng.choice(EMOJI)}\n" if rng.random() < 0.6 else ""
    return (
        f"{comment}[model_providers.provider-{index:04d}]\n"
        f'name = "{word.title()} {index}"\n'
        f'base_url = "https://{index:04d}.relay.example/v1"\n'
        f'env_key = "PROVIDER_{index:04d}_KEY"\n'
        f'wire_api = "{rng.choice(["responses", "chat"])}"  # the API it speaks\n'
        f'query_params = {{ "api-version" = "2025-0{rng.randint(1, 9)}-01" }}\n'
        f"request_max_retries = {rng.randint(1, 9)}\n"
        f"stream_idle_timeout_ms = {rng.randint(10, 600) * 1000}\n"
        f'http_headers = {{ "X-Team" = "团队 {index % 17}", "X-Trace" = "on" }}\n'
        "\n"
    )


def toml_profile(rng, index):
    return (
        f"[profiles.p{index:04d}]\n"
        f'model = "{rng.choice(["o4-mini", "gpt-5", "gpt-5-codex"])}"\n'
        f'model_provider = "provider-{max(1, index - 1):04d}"\n'
        f'approval_policy = "{rng.choice(["never", "on-request", "untrusted"])}"\n'
        f"model_temperature = {rng.choice(['0.2', '0.5', '1.0'])}\n"
        "\n"
        f"[profiles.p{index:04d}.sandbox_workspace_write]\n"
        f"network_access = {rng.choice(['true', 'false'])}\n"
        f'writable_roots = ["/tmp/work-{index:04d}", "/home/dev/缓存/{index}"]\n'
        "\n"
    )


def toml_mcp_server(rng, index):
    return (
        f"# MCP server {index} {rng.choice(EMOJI)}\n"
        f"[mcp_servers.server-{index:04d}]\n"
        'command = "npx"\n'
        f'args = ["-y", "@tools/mcp-{rng.choice(WORDS)}", "--port", "{7000 + index % 1000}"]\n'
        f'env = {{ TOKEN = "tok-{rng.getrandbits(64):016x}", LANG = "zh_CN.UTF-8" }}\n'
        "startup_timeout_ms = 20_000\n"
        "\n"
    )


def toml_project(rng, index):
    return (
        f'[projects."/home/dev/项目/app-{index:04d}"]\n'
        f'trust_level = "{rng.choice(["trusted", "untrusted"])}"\n'
        f"updated = 2025-0{rng.randint(1, 9)}-1{rng.randint(0, 9)}T08:30:00Z\n"
        "\n"
    )


TOML_OPENAI = """\
# The official endpoint, kept for reference
[model_providers.openai]
name = "OpenAI"
base_url = "https://api.openai.com/v1"
wire_api = "responses"

"""

TOML_OLD_FERROLINK = """\
# Written by an earlier import
[model_providers.ferrolink]
name = "ferrolink (old)"
base_url = "https://old.relay.invalid/v1"
wire_api = "chat"
experimental_bearer_token = "sk-old-0000"

"""


def generate_toml(size, seed, options):
    rng = random.Random(seed)
    preamble = TOML_PREAMBLE.format(emoji=EMOJI[0], seed=seed)
    specials = {0.4: TOML_OPENAI, 0.7: TOML_OLD_FERROLINK}
    text = fill(size, preamble, toml_blocks(rng), specials)
    providers = tomllib.loads(text)["model_providers"]
    assert "openai" in providers and "ferrolink" in providers
    return text


# --- JSONC -----------------------------------------------------------------

def jsonc_blocks(rng):
    """Top-level members, each ending with a comma (a trailing one at the end is fine)."""
    index = 0
    while True:
        index += 1
        kind = rng.random()
        word = rng.choice(WORDS)
        if kind < 0.3:
            yield f'    // {word} {index} {rng.choice(EMOJI)}\n    "ext{index}.enabled": {rng.choice(["true", "false"])},\n'
        elif kind < 0.55:
            yield (
                f'    "[lang{index}]": {{\n'
                f'        "editor.tabSize": {rng.choice([2, 4, 8])},\n'
                f'        "editor.defaultFormatter": "tools.{word}-{index}", /* 格式化 */\n'
                f'        "editor.rulers": [80, 100, 120,],\n'
                "    },\n"
            )
        elif kind < 0.8:
            yield (
                f'    "files.exclude.{index}": {{\n'
                f'        "**/.cache-{index}": true,\n'
                f'        "**/构建-{index}": false, // 中文路径\n'
                f'        "**/*.{word}": true\n'
                "    },\n"
            )
        else:
            yield (
                "    /*\n"
                f"     * {word} terminal profile {index}\n"
                "     */\n"
                f'    "terminal.profile.{index}": {{"path": "/bin/bash", "args": ["-l", "-c", "echo \\"{index}\\" \\u2713"], "icon": "{rng.choice(EMOJI)}"}},\n'
            )


JSONC_PREAMBLE = """\
// VS Code user settings 设置
{
    "editor.fontSize": 14,
    "editor.fontFamily": "'Fira Code', 'Noto Sans CJK SC', monospace",
    "workbench.colorTheme": "Default Dark Modern",
    "files.autoSave": "afterDelay", // save on idle
"""

JSONC_VARIABLES = """\
    // Claude Code: the environment of its terminal
    "claudeCode.environmentVariables": [
        { "name": "ANTHROPIC_BASE_URL", "value": "https://old.relay.invalid" },
        { "name": "HTTPS_PROXY", "value": "http://127.0.0.1:7890" }, // 代理
    ],
"""

JSONC_EPILOGUE = """\
    "window.zoomLevel": 0.5,
}
"""


def generate_jsonc(size, seed, options):
    rng = random.Random(seed)
    text = fill(size, JSONC_PREAMBLE, jsonc_blocks(rng), {0.5: JSONC_VARIABLES}, JSONC_EPILOGUE)
    data = common.jsonc_loads(text)
    assert common.VARIABLES_KEY in data and common.LOGIN_PROMPT_KEY not in data
    return text


# --- JSON ------------------------------------------------------------------

def json_document(rng, members):
    """The settings with `members` filler entries spread over three members."""
    environment = {"AWS_PROFILE": "dev", "ANTHROPIC_BASE_URL": "https://old.relay.invalid",
                   "HTTPS_PROXY": "http://127.0.0.1:7890", "ANTHROPIC_MODEL": "claude-old"}
    allow = [f"Bash({rng.choice(WORDS)} test:{i})" for i in range(members // 2)]
    plugins = {f"plugin-{i}@{rng.choice(WORDS)}": rng.random() < 0.7 for i in range(members // 16)}
    hooks = [
        {"matcher": f"Tool{i}", "hooks": [{"type": "command", "command": f"echo 完成 {i} ✅", "timeout": i % 60}]}
        for i in range(members // 4)
    ]
    return {
        "$schema": "https://json.schemastore.org/claude-code-settings.json",
        "model": "claude-old",
        "apiKeyHelper": "/usr/local/bin/key-helper",
        "env": environment,
        "permissions": {"allow": allow, "deny": ["Read(./.env)"], "defaultMode": "acceptEdits"},
        "enabledPlugins": plugins,
        "hooks": {"PostToolUse": hooks},
        "cleanupPeriodDays": 30,
        "includeCoAuthoredBy": False,
        "statusLine": None,
        "spinnerRatio": 0.75,
    }


def generate_json(size, seed, options):
    indent = "\t" if options.indent == "tab" else int(options.indent)

    def render(members):
        document = json_document(random.Random(seed), members)
        return json.dumps(document, indent=indent, ensure_ascii=False) + "\n"

    # The largest filler under the size: a bracketing search on the member count.
    low, high = 8, 16
    while len(render(high).encode()) <= size:
        low, high = high, high * 2
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if len(render(middle).encode()) <= size else (low, middle)
    text = render(low)
    assert json.loads(text)["env"]["AWS_PROFILE"] == "dev"
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["toml", "jsonc", "json"])
    parser.add_argument("--size", required=True, type=common.parse_size)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--indent", default="2", choices=["2", "4", "tab"])
    parser.add_argument("-o", "--output", required=True)
    options = parser.parse_args()
    generate = {"toml": generate_toml, "jsonc": generate_jsonc, "json": generate_json}[options.kind]
    text = generate(options.size, options.seed, options)
    with open(options.output, "w", encoding="utf-8", newline="") as out:
        out.write(text)


if __name__ == "__main__":
    main()
