#!/usr/bin/env python3
"""Checks one side-by-side output against its input.

  verify.py toml|jsonc|json INPUT OUTPUT

Prints what it found, then RESULT=ok or RESULT=FAIL: <the first fault>; exits
0 or 1.

semantic  the output's data are the input's data with the edit of common.py
          (TOML through tomllib; JSONC with its comments and trailing commas
          dropped; strict JSON with member order compared too).
bytes     what a format-preserving editor promises:
  toml    the text is cut into sections, one per [table] header, each with the
          comment and blank lines directly above its header. Every section but
          model_providers.openai and model_providers.ferrolink comes out byte for
          byte and in the same order; before the first header only the value
          of `model` may change.
  jsonc   every byte outside the value of "claudeCode.environmentVariables" and
          the inserted "claudeCode.disableLoginPrompt" member is unchanged.
  json    the input is canonical, so the output equals the canonical
          serialization of the expected document in the input's indentation
          unit, with its final newline.
"""

import difflib
import json
import re
import sys
import tomllib

import common

REPLACED = "model_providers.ferrolink"
REMOVED = "model_providers.openai"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- TOML ------------------------------------------------------------------

_MODEL = re.compile(r'^(model\s*=\s*)"[^"]*"')
_NEW_MODEL = rf'\g<1>"{common.MODEL}"'
_HEADER = re.compile(r"\s*\[\[?\s*([^\]]+?)\s*\]\]?\s*(#.*)?$")
_STRING_OR_COMMENT = re.compile(r'"""|\'\'\'|"(?:[^"\\\n]|\\.)*"|\'[^\'\n]*\'|#.*')


def _opens_multiline(line):
    """The delimiter of a multi-line string this line opens and leaves open."""
    for match in _STRING_OR_COMMENT.finditer(line):
        token = match.group()
        if token in ('"""', "'''"):
            return None if token in line[match.end():] else token
        if token.startswith("#"):
            return None
    return None


def toml_sections(text):
    """(preamble lines, [(table name, section text)]); a section owns the
    comment and blank lines directly above its header."""
    lines = text.splitlines(keepends=True)
    headers = []
    open_string = None
    for number, line in enumerate(lines):
        if open_string:
            if open_string in line:
                open_string = None
            continue
        header = _HEADER.match(line)
        if header:
            headers.append((number, header.group(1).replace('"', "").replace(" ", "")))
        else:
            open_string = _opens_multiline(line)
    starts = []
    for number, _ in headers:
        start = number
        while start > 0 and (not lines[start - 1].strip() or lines[start - 1].lstrip().startswith("#")):
            start -= 1
        starts.append(max(start, starts[-1] + 1 if starts else 0))
    preamble = lines[: starts[0]] if starts else lines
    sections = []
    for index, (_, name) in enumerate(headers):
        end = starts[index + 1] if index + 1 < len(starts) else len(lines)
        sections.append((name, "".join(lines[starts[index]:end])))
    return preamble, sections


def preamble_changes(lines_in, lines_out):
    """Lines changed before the first header, but for the value of `model`."""
    changes = 0
    matcher = difflib.SequenceMatcher(a=lines_in, b=lines_out, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        old, new = lines_in[i1:i2], lines_out[j1:j2]
        if tag == "equal" or (len(old) == len(new) == 1 and _MODEL.sub(_NEW_MODEL, old[0]) == new[0]):
            continue
        changes += max(len(old), len(new))
    return changes


def expected_toml(data):
    data["model"] = common.MODEL
    providers = data["model_providers"]
    providers.pop("openai", None)
    providers["ferrolink"] = dict(common.PROVIDER)
    return data


def verify_toml(source, output):
    notes = []
    check(tomllib.loads(output) == expected_toml(tomllib.loads(source)), "the data differ from the edit")
    preamble_in, sections_in = toml_sections(source)
    preamble_out, sections_out = toml_sections(output)
    changed = preamble_changes(preamble_in, preamble_out)
    check(changed == 0, f"{changed} line change(s) in top-level keys")
    kept_in = [s for s in sections_in if s[0] not in (REPLACED, REMOVED)]
    kept_out = [s for s in sections_out if s[0] not in (REPLACED, REMOVED)]
    for (name_in, text_in), (name_out, text_out) in zip(kept_in, kept_out):
        check(name_in == name_out, f"[{name_in}] is not in its place")
        check(text_in == text_out, f"[{name_in}] changed (or the comments above it)")
    check(len(kept_in) == len(kept_out), "tables were added or dropped")
    check(all(name != REMOVED for name, _ in sections_out), f"[{REMOVED}] is still there")
    names_in = [name for name, _ in sections_in if name != REMOVED]
    names_out = [name for name, _ in sections_out]
    notes.append(
        f"[{REPLACED}] kept its place" if names_in == names_out
        else f"[{REPLACED}] moved to position {names_out.index(REPLACED)} of {len(names_out)}"
    )
    old = dict(sections_in)[REPLACED]
    new = dict(sections_out)[REPLACED]
    comment = old[: old.index("[")]
    notes.append("the comment above it was kept" if new.startswith(comment) else "the comment above it was lost")
    return notes


# --- JSONC -----------------------------------------------------------------

def common_prefix_length(a, b):
    """Found by halving, so that the comparisons run as whole-slice compares."""
    low, high = 0, min(len(a), len(b))
    while low < high:
        middle = (low + high + 1) // 2
        if a[:middle] == b[:middle]:
            low = middle
        else:
            high = middle - 1
    return low


def verify_jsonc(source, output):
    data = common.jsonc_loads(source)
    data[common.VARIABLES_KEY] = [{"name": n, "value": v} for n, v in common.ENVIRONMENT]
    data[common.LOGIN_PROMPT_KEY] = True
    check(common.jsonc_loads(output) == data, "the data differ from the edit")

    [(start_in, end_in)] = common.jsonc_member_values(source, common.VARIABLES_KEY)
    spans = common.jsonc_member_values(output, common.VARIABLES_KEY)
    check(len(spans) == 1, f"{len(spans)} members named {common.VARIABLES_KEY}")
    start_out, end_out = spans[0]
    check(output[:start_out] == source[:start_in], "bytes before the environment array changed")
    after_in, after_out = source[end_in:], output[end_out:]
    # After the array, the output is the input with one insertion: the new member
    # with its separators.
    prefix = common_prefix_length(after_in, after_out)
    suffix = common_prefix_length(after_in[prefix:][::-1], after_out[prefix:][::-1])
    check(prefix + suffix == len(after_in), "bytes after the environment array changed")
    inserted = after_out[prefix:len(after_out) - suffix]
    bare = re.sub(r"[\s,]", "", inserted)
    check(bare == f'"{common.LOGIN_PROMPT_KEY}":true', f"unexpected insertion {inserted!r}")
    return [f"inserted {inserted!r}"]


# --- JSON ------------------------------------------------------------------

def indentation_unit(text):
    match = re.search(r"\n([ \t]+)", text)
    if not match:
        return None
    unit = match.group(1)
    return "\t" if unit.startswith("\t") else len(unit)


def verify_json(source, output):
    document = json.loads(source)
    document["model"] = common.MODEL
    document.pop("apiKeyHelper", None)
    environment = document.setdefault("env", {})
    for name, value in common.ENVIRONMENT:
        environment[name] = value
    environment.pop("AWS_PROFILE", None)
    check(json.loads(output) == document, "the data differ from the edit")
    expected = json.dumps(document, indent=indentation_unit(source), ensure_ascii=False)
    if source.endswith("\n"):
        expected += "\n"
    if output != expected:
        at = next((i for i, (a, b) in enumerate(zip(output, expected)) if a != b), min(len(output), len(expected)))
        line = output.count("\n", 0, at) + 1
        raise Failure(f"the text is not canonical from line {line}")
    return []


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("toml", "jsonc", "json"):
        sys.exit(__doc__)
    kind, input_path, output_path = sys.argv[1:]
    read = lambda path: open(path, encoding="utf-8", newline="").read()
    verify = {"toml": verify_toml, "jsonc": verify_jsonc, "json": verify_json}[kind]
    try:
        for note in verify(read(input_path), read(output_path)):
            print(note)
    except (Failure, ValueError) as failure:
        print(f"RESULT=FAIL: {failure}")
        sys.exit(1)
    print("RESULT=ok")


if __name__ == "__main__":
    main()
