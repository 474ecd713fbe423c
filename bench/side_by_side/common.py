"""What the side-by-side generators and verify.py share: the edit every driver
makes, input sizes, and a small JSON-with-comments scanner.

The drivers spell the same edit in their own languages (patch_json/edit_values.h,
patch_toml/toml_bench.cpp, peers/); verify.py compares every output with the
edit below, so a driver that drifts from it fails verification.
"""

import json
import re

MODEL = "bench-model-2"
PROVIDER = {
    "name": "ferrolink",
    "base_url": "https://relay.invalid/v1",
    "wire_api": "responses",
    "experimental_bearer_token": "sk-bench-0123456789abcdef0123456789abcdef",
    "requires_openai_auth": False,
    "supports_websockets": False,
}
ENVIRONMENT = [
    ("ANTHROPIC_API_KEY", ""),
    ("ANTHROPIC_AUTH_TOKEN", "sk-bench-0123456789abcdef0123456789abcdef"),
    ("ANTHROPIC_BASE_URL", "https://relay.invalid"),
    ("ANTHROPIC_CUSTOM_HEADERS", ""),
    ("ANTHROPIC_DEFAULT_FABLE_MODEL", "bench-model-2"),
    ("ANTHROPIC_DEFAULT_HAIKU_MODEL", "claude-haiku-4-5"),
    ("ANTHROPIC_DEFAULT_OPUS_MODEL", "claude-opus-4-1"),
    ("ANTHROPIC_DEFAULT_SONNET_MODEL", "claude-sonnet-4-5"),
    ("ANTHROPIC_MODEL", ""),
    ("ANTHROPIC_SMALL_FAST_MODEL", ""),
    ("CLAUDE_CODE_AUTO_MODE_SERVER", "0"),
    ("CLAUDE_CODE_DISABLE_ARTIFACT", "1"),
    ("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"),
    ("CLAUDE_CODE_OAUTH_REFRESH_TOKEN", ""),
    ("CLAUDE_CODE_OAUTH_SCOPES", ""),
    ("CLAUDE_CODE_OAUTH_TOKEN", ""),
    ("CLAUDE_CODE_SUBAGENT_MODEL", ""),
    ("CLAUDE_CODE_SUBAGENT_MODEL_FORCE", ""),
    ("CLAUDE_CODE_USE_ANTHROPIC_AWS", ""),
    ("CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD", ""),
    ("CLAUDE_CODE_USE_BEDROCK", ""),
    ("CLAUDE_CODE_USE_FOUNDRY", ""),
    ("CLAUDE_CODE_USE_GATEWAY", ""),
    ("CLAUDE_CODE_USE_MANTLE", ""),
    ("CLAUDE_CODE_USE_VERTEX", ""),
    ("ENABLE_TOOL_SEARCH", "false"),
]
VARIABLES_KEY = "claudeCode.environmentVariables"
LOGIN_PROMPT_KEY = "claudeCode.disableLoginPrompt"


def parse_size(text):
    """'64K', '1M', '8M' or a plain number of bytes."""
    match = re.fullmatch(r"(\d+)([KkMm]?)", text)
    if not match:
        raise ValueError(f"not a size: {text!r}")
    factor = {"": 1, "k": 1024, "m": 1024 * 1024}[match.group(2).lower()]
    return int(match.group(1)) * factor


# One JSONC token: a string, a comment, a punctuator, or a run of anything else
# (numbers, literals). Whitespace is skipped.
_TOKEN = re.compile(
    r'"(?:[^"\\]|\\.)*"|//[^\n]*|/\*.*?\*/|[{}\[\]:,]|[^\s{}\[\]:,"/]+', re.DOTALL
)


def jsonc_tokens(text):
    """(kind, start, end) for every token; kind is 's', 'c' (comment), the
    punctuator itself, or 'v' (a bare value)."""
    for match in _TOKEN.finditer(text):
        token = match.group()
        if token[0] == '"':
            kind = "s"
        elif token.startswith(("//", "/*")):
            kind = "c"
        elif token in "{}[]:,":
            kind = token
        else:
            kind = "v"
        yield kind, match.start(), match.end()


def jsonc_loads(text):
    """The data of a JSON-with-comments text: comments and trailing commas dropped."""
    tokens = [t for t in jsonc_tokens(text) if t[0] != "c"]
    kept = []
    for index, (kind, start, end) in enumerate(tokens):
        if kind == "," and index + 1 < len(tokens) and tokens[index + 1][0] in "}]":
            continue
        kept.append(text[start:end])
    return json.loads(" ".join(kept))


def jsonc_member_values(text, name):
    """(start, end) of the value of every top-level member called `name`."""
    tokens = [t for t in jsonc_tokens(text) if t[0] != "c"]
    spans = []
    depth = 0
    index = 0
    while index < len(tokens):
        kind, start, end = tokens[index]
        if kind in "{[":
            depth += 1
        elif kind in "}]":
            depth -= 1
        elif (
            depth == 1
            and kind == "s"
            and index + 2 < len(tokens)
            and tokens[index + 1][0] == ":"
            and json.loads(text[start:end]) == name
        ):
            value_start = tokens[index + 2][1]
            index = _value_end(tokens, index + 2)
            spans.append((value_start, tokens[index][2]))
        index += 1
    return spans


def _value_end(tokens, index):
    """Index of the last token of the value starting at `index`."""
    if tokens[index][0] not in "{[":
        return index
    depth = 0
    while True:
        kind = tokens[index][0]
        if kind in "{[":
            depth += 1
        elif kind in "}]":
            depth -= 1
            if depth == 0:
                return index
        index += 1
