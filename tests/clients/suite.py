#!/usr/bin/env python3
"""The real clients after `ferrolink import`: Codex CLI and Claude Code from npm, run
against a station on 127.0.0.1, behind a proxy that refuses everything.

The releases tried are the folders of releases/ (one package.json and lockfile each);
they are installed once into a cache outside the repository and reused while the
lockfile is unchanged. Each scenario gets a fresh home, an environment built from
scratch and ferrolink run as a user would (HOME, not --home, so client detection finds
the installed release first on PATH). Prints a table release x scenario, then
"N passed, N failed".

    suite.py --ferrolink BUILD/src/lib/ferrolink [--release claude-code@2.1.352 ...]
             [--scenario NAME ...] [--cache DIR] [--work DIR] [--jobs N]
"""

import argparse
import base64
import fcntl
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
RELEASES = HERE / "releases"
STATION_KEY = "sk-station-5e6f7a8b"
PROMPT = "say hi"
CLIENT_TIMEOUT = 120
FERROLINK_TIMEOUT = 60
INSTALL_TIMEOUT = 900

# The user's own credentials, each a distinct text so that any of them is found
# wherever it shows up in what the station received.
SHELL_OPENAI_KEY = "sk-user-shell-openai-0001"
SHELL_ANTHROPIC_KEY = "sk-ant-user-shell-0002"
AUTH_JSON_KEY = "sk-user-authjson-0003"
CHATGPT_ACCESS = "chatgpt-access-token-0004"
CHATGPT_REFRESH = "chatgpt-refresh-token-0005"
OAUTH_ACCESS = "sk-ant-oat01-user-oauth-0006"
OAUTH_REFRESH = "sk-ant-ort01-user-oauth-0007"
STORED_CONSOLE_KEY = "sk-ant-api03-user-stored-0008"
OLD_PROVIDER_KEY = "sk-old-provider-0009"

CREDENTIAL_HEADER = re.compile(r"auth|key|token|cookie|secret", re.IGNORECASE)
ANSI = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07]*\x07|\x1b[()][0-9A-B]|\x1b[=>]")


class Failure(Exception):
    """A scenario's expectation that did not hold; the text is the table's reason."""


class NotApplicable(Exception):
    """The release has no such feature; the text says which."""


def version_tuple(text):
    return tuple(int(part) for part in re.findall(r"\d+", text)[:3])


# --- Releases and their installation ---------------------------------------------


class Release:
    def __init__(self, name, package, version, folder=None):
        self.name = name
        self.package = package
        self.version = version
        self.folder = folder
        self.client = "codex" if package == "@openai/codex" else "claude"
        self.program = self.client
        self.install_dir = None

    @property
    def bin_dir(self):
        return self.install_dir / "node_modules" / ".bin"

    def installed_in(self, target):
        if not (target / "node_modules" / ".bin" / self.program).exists():
            return False
        if self.folder is None:
            return True
        stamp = target / "package-lock.json"
        return stamp.exists() and stamp.read_bytes() == (self.folder / "package-lock.json").read_bytes()

    def at_least(self, version):
        return version_tuple(self.version) >= version_tuple(version)


PACKAGES = {"codex": "@openai/codex", "claude-code": "@anthropic-ai/claude-code"}


def pinned_releases():
    found = []
    for folder in sorted(RELEASES.iterdir()):
        dependencies = json.loads((folder / "package.json").read_text())["dependencies"]
        (package, version), = dependencies.items()
        found.append(Release(folder.name, package, version, folder))
    return sorted(found, key=lambda r: (r.client, version_tuple(r.version)))


def named_release(text):
    """"claude-code@2.1.352" or "codex@0.120.0": a release tried once, not pinned."""
    kind, _, version = text.partition("@")
    if kind not in PACKAGES or not re.fullmatch(r"\d+\.\d+\.\d+", version):
        raise argparse.ArgumentTypeError(f"expected codex@X.Y.Z or claude-code@X.Y.Z, got {text!r}")
    return Release(f"{kind}-{version}", PACKAGES[kind], version)


def registry_unreachable():
    """Why the npm registry cannot be reached, or None when it can."""
    command = ["npm", "ping", "--fetch-retries=0", "--fetch-timeout=20000"]
    try:
        ping = subprocess.run(command, capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"npm ping: {error}"
    if ping.returncode != 0:
        lines = [line for line in (ping.stderr or ping.stdout).splitlines() if line.strip()]
        return "npm ping: " + (" ".join(lines[:2]) if lines else f"exit status {ping.returncode}")
    return None


def install(release, cache):
    """Installs into a folder beside the final one, then renames it: an interrupted
    install never passes for a finished one."""
    target = cache / release.name
    partial = Path(tempfile.mkdtemp(prefix=f"{release.name}.partial-", dir=cache))
    if release.folder is not None:
        shutil.copy(release.folder / "package.json", partial)
        shutil.copy(release.folder / "package-lock.json", partial)
        command = ["npm", "ci"]
    else:
        manifest = {"private": True, "dependencies": {release.package: release.version}}
        (partial / "package.json").write_text(json.dumps(manifest, indent=2) + "\n")
        command = ["npm", "install"]
    result = subprocess.run(
        command + ["--no-audit", "--no-fund", "--loglevel=error"],
        cwd=partial,
        capture_output=True,
        text=True,
        timeout=INSTALL_TIMEOUT,
    )
    if result.returncode != 0:
        shutil.rmtree(partial, ignore_errors=True)
        raise RuntimeError(f"{release.name}: {' '.join(command)} failed: {result.stderr.strip()[-400:]}")
    if release.installed_in(target):  # another run finished it meanwhile
        shutil.rmtree(partial)
        return
    shutil.rmtree(target, ignore_errors=True)
    partial.rename(target)


# --- Processes -------------------------------------------------------------------


def end_strays(home):
    """Ends what a client left running (Codex may leave `codex app-server` behind): the
    processes whose HOME is this run's own test home, each by its id."""
    marker = f"HOME={home}".encode() + b"\0"
    inner = b"\0" + marker
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            environ = (entry / "environ").read_bytes()
        except OSError:
            continue
        if inner in environ or environ.startswith(marker):
            try:
                os.kill(int(entry.name), signal.SIGKILL)
            except OSError:
                pass


def run_bounded(command, env, cwd, timeout, stdin=None):
    """Runs in a session of its own; when it ends or times out, what it started in that
    session ends too."""
    process = subprocess.Popen(
        command,
        env=env,
        cwd=cwd,
        stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        start_new_session=True,
    )
    timed_out = False
    try:
        out, err = process.communicate(stdin, timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except OSError:
        pass
    end_strays(env["HOME"])
    return subprocess.CompletedProcess(command, -9 if timed_out else process.returncode, out, err)


def run_in_terminal(command, env, cwd, wanted, timeout):
    """Runs on a pseudo-terminal until the screen shows a line matching `wanted` (the
    first match is returned) or `timeout` passes (None)."""
    program = shutil.which(command[0], path=env["PATH"])
    if program is None:
        raise Failure(f"{command[0]} is not on the PATH")
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.execve(program, command, env)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    screen = ""
    found = None
    deadline = time.monotonic() + timeout
    try:
        while found is None and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            screen += chunk.decode("utf-8", "replace")
            text = ANSI.sub(" ", screen)
            match = wanted.search(text)
            if match:
                found = re.sub(r"\s+", " ", match.group(0)).strip()
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)
        end_strays(env["HOME"])
    return found


# --- The station -----------------------------------------------------------------


class Station:
    def __init__(self, log_dir):
        log_dir.mkdir(parents=True, exist_ok=True)
        self.log = log_dir / "station.jsonl"
        self.proxy_log = log_dir / "proxy.jsonl"
        self.process = subprocess.Popen(
            [sys.executable, str(HERE / "station.py"), "--log", str(log_dir)],
            stdout=subprocess.PIPE,
            text=True,
        )
        ready = self.process.stdout.readline()
        if not ready:
            raise RuntimeError("the station did not start")
        ports = json.loads(ready)
        self.port = ports["station"]
        self.proxy_port = ports["proxy"]
        self.url = f"http://127.0.0.1:{self.port}"

    def mark(self):
        return self.log.stat().st_size if self.log.exists() else 0

    def requests_since(self, mark):
        if not self.log.exists():
            return []
        with open(self.log, "rb") as log:
            log.seek(mark)
            return [json.loads(line) for line in log.read().decode().splitlines() if line.strip()]

    def proxy_targets(self):
        if not self.proxy_log.exists():
            return set()
        return {json.loads(line)["target"] for line in self.proxy_log.read_text().splitlines() if line}

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def turns(requests, client):
    route = "/v1/responses" if client == "codex" else "/v1/messages"
    return [r for r in requests if r["method"] == "POST" and r["path"].split("?")[0].endswith(route)]


def prompt_turn(requests, client, prompt=PROMPT):
    """The last model request that carries the prompt: background requests (titles,
    quota checks) do not count as the turn."""
    found = [r for r in turns(requests, client) if prompt in json.dumps(r.get("body"))]
    if not found:
        paths = sorted({r["path"] for r in requests}) or ["nothing"]
        raise Failure(f"the prompt never reached the station (it saw {', '.join(paths)})")
    return found[-1]


def foreign_credentials(request, allowed):
    """Names of the credential headers whose value is not the one allowed key."""
    accepted = {allowed, f"Bearer {allowed}"}
    return sorted(
        name
        for name, value in (request.get("headers") or {}).items()
        if CREDENTIAL_HEADER.search(name) and name.lower() != "x-claude-code-session-id" and value not in accepted
    )


def leaked(requests, secrets):
    """Where the station received the user's secrets: the header that carried each, or
    the request body."""
    found = []
    for secret in secrets:
        for request in requests:
            headers = [n for n, v in (request.get("headers") or {}).items() if secret in v]
            if headers or secret in json.dumps(request.get("body")):
                place = f"as {', '.join(headers)}" if headers else "in the body"
                found.append(f"{secret} {place} of {request['path']}")
                break
    return found


# --- One release's scenarios ----------------------------------------------------


class Context:
    def __init__(self, release, ferrolink, station, work):
        self.release = release
        self.ferrolink = ferrolink
        self.station = station
        self.work = work
        self.count = 0

    def new_home(self, scenario):
        self.count += 1
        home = self.work / f"{self.count:02d}-{scenario}"
        (home / "project").mkdir(parents=True)
        return home

    def environment(self, home, extra=None, traffic_switches=True):
        proxy = f"http://127.0.0.1:{self.station.proxy_port}"
        env = {
            "HOME": str(home),
            "PATH": f"{self.release.bin_dir}:/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "TERM": "dumb",
            "HTTPS_PROXY": proxy,
            "HTTP_PROXY": proxy,
            "https_proxy": proxy,
            "http_proxy": proxy,
            "NO_PROXY": "127.0.0.1",
            "no_proxy": "127.0.0.1",
        }
        if self.release.client == "claude" and traffic_switches:
            env.update(
                DISABLE_AUTOUPDATER="1",
                CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC="1",
                DISABLE_TELEMETRY="1",
                DISABLE_ERROR_REPORTING="1",
            )
        env.update(extra or {})
        return env

    def ferrolink_run(self, home, *arguments, key=STATION_KEY):
        env = self.environment(home, {"FERROLINK_API_KEY": key})
        return run_bounded([str(self.ferrolink), *arguments], env, home, FERROLINK_TIMEOUT)

    def import_(self, home, models, *options, refused_ok=False):
        """`ferrolink import`; None when it was refused and `refused_ok`, the
        refusal's message otherwise a failure."""
        client = self.release.client
        result = self.ferrolink_run(
            home, "import", "--client", client, "--station", self.station.url, "--model", *models, *options, "--yes"
        )
        if result.returncode != 0:
            message = " ".join((result.stderr or result.stdout).split())[:300]
            if refused_ok:
                return message
            raise Failure(f"ferrolink import failed ({result.returncode}): {message}")
        return None

    def restore(self, home):
        result = self.ferrolink_run(home, "restore", "--client", self.release.client, "--yes")
        if result.returncode != 0:
            raise Failure(f"ferrolink restore failed: {' '.join(result.stderr.split())[:300]}")

    def client(self, home, *arguments, extra=None, prompt=PROMPT):
        """Runs the client on one prompt; returns what the station received meanwhile."""
        if self.release.client == "codex":
            command = ["codex", "exec", "--skip-git-repo-check", "--color", "never", *arguments, prompt]
        else:
            command = ["claude", "-p", *arguments, prompt]
        mark = self.station.mark()
        result = run_bounded(command, self.environment(home, extra), home / "project", CLIENT_TIMEOUT)
        requests = self.station.requests_since(mark)
        if result.returncode == -9:
            raise Failure(f"{command[0]} did not finish within {CLIENT_TIMEOUT} s")
        return result, requests

    def turn(self, home, *arguments, extra=None, prompt=PROMPT, key=STATION_KEY, secrets=()):
        """One prompt that must reach the station with `key` as the only credential and
        none of `secrets` anywhere; returns the turn's request."""
        result, requests = self.client(home, *arguments, extra=extra, prompt=prompt)
        found = leaked(requests, secrets)
        if found:
            raise Failure(f"the station received the user's {'; '.join(found)}")
        request = prompt_turn(requests, self.release.client, prompt)
        for each in turns(requests, self.release.client):
            foreign = foreign_credentials(each, key)
            if foreign:
                raise Failure(f"{each['path']} carried {', '.join(foreign)} besides the station key")
        if result.returncode != 0:
            raise Failure(f"exit status {result.returncode}: {' '.join(result.stderr.split())[-200:]}")
        return request


def expect_model(request, model):
    if request["model"] != model:
        raise Failure(f"model {request['model']!r}, expected {model!r}")


# Codex --------------------------------------------------------------------------

CODEX_MODELS = ["gpt-5.4", "gpt-5.4-mini"]


def codex_home(ctx, scenario, config="", auth=None):
    home = ctx.new_home(scenario)
    codex = home / ".codex"
    codex.mkdir()
    if config:
        (codex / "config.toml").write_text(config)
    if auth is not None:
        (codex / "auth.json").write_text(json.dumps(auth, indent=2))
    return home


def codex_catalog(ctx):
    if not ctx.release.at_least("0.120.0"):
        raise NotApplicable("no model_catalog_json before 0.120")
    home = codex_home(ctx, "catalog")
    ctx.import_(home, CODEX_MODELS)
    catalog = json.loads((home / ".codex" / "ferrolink-models.json").read_text())
    instructions = catalog["models"][0]["base_instructions"]
    request = ctx.turn(home)
    if instructions not in json.dumps(request["body"]):
        raise Failure("the catalog's base_instructions are not in the request")
    if not ctx.release.at_least("0.144.0"):
        return "base_instructions from the catalog sent"
    listing = run_bounded(["codex", "debug", "models"], ctx.environment(home), home / "project", CLIENT_TIMEOUT)
    missing = [m for m in CODEX_MODELS if m not in listing.stdout]
    if listing.returncode != 0 or missing:
        raise Failure(f"codex debug models lacks {', '.join(missing) or 'nothing'} (exit {listing.returncode})")
    return "base_instructions sent; debug models lists the catalog"


def web_search_tools(request):
    return [t for t in request["body"].get("tools") or [] if "web_search" in str(t.get("type"))]


def codex_web_search(ctx):
    if not ctx.release.at_least("0.100.0"):
        raise NotApplicable("top-level web_search ignored before 0.100")
    results = []
    for mode, wanted in (("live", True), ("disabled", False)):
        home = codex_home(ctx, f"web-{mode}")
        ctx.import_(home, CODEX_MODELS, "--web-search", mode)
        if bool(web_search_tools(ctx.turn(home))) != wanted:
            raise Failure(f"--web-search {mode}: web_search tool {'missing' if wanted else 'sent'}")
        results.append(f"{mode}: {'tool sent' if wanted else 'no tool'}")
    return "; ".join(results)


def codex_user_config(ctx):
    server = f'[mcp_servers.docs]\ncommand = "{sys.executable}"\nargs = ["{HERE / "mcp_server.py"}"]  # keep me\n'
    config = (
        "# my own settings\n"
        'model_reasoning_effort = "low"  # cheap by default\n'
        'approval_policy = "never"\n'
        'sandbox_mode = "read-only"\n'
        '''notify = ["sh", "-c", ': > "$HOME/notified"']\n\n'''
        "[shell_environment_policy]\n"
        'set = { MY_VAR = "keep me" }\n\n' + server
    )
    profile = 'model_reasoning_effort = "high"\n'
    legacy = not ctx.release.at_least("0.144.0")
    if legacy:
        config += "\n[profiles.deep]\n" + profile
    home = codex_home(ctx, "user-config", config)
    if not legacy:
        (home / ".codex" / "deep.config.toml").write_text(profile)
    ctx.import_(home, CODEX_MODELS)
    written = (home / ".codex" / "config.toml").read_text()
    for kept in ("# my own settings", "# cheap by default", "# keep me", 'MY_VAR = "keep me"'):
        if kept not in written:
            raise Failure(f"the import dropped {kept!r}")
    body = ctx.turn(home)["body"]
    if (body.get("reasoning") or {}).get("effort") != "low":
        raise Failure(f"reasoning {body.get('reasoning')}, expected the user's effort low")
    if "read-only" not in json.dumps(body):
        raise Failure("the user's sandbox_mode read-only is not in the request")
    if "ping" not in json.dumps(body.get("tools")):
        raise Failure("the user's MCP server's tool is not offered")
    if not (home / "notified").exists():
        raise Failure("the user's notify program did not run after the turn")
    deep = ctx.turn(home, "--profile", "deep")["body"]
    if (deep.get("reasoning") or {}).get("effort") != "high":
        raise Failure(f"--profile deep sent reasoning {deep.get('reasoning')}, expected high")
    return "comments kept; effort, sandbox, MCP tool, notify, profile honoured"


def codex_restore(ctx):
    old = (
        'model = "gpt-4.1"\nmodel_provider = "old"\n\n'
        '[model_providers.old]\nname = "Old relay"\n'
        f'base_url = "{ctx.station.url}/old/v1"\nenv_key = "OLD_RELAY_KEY"\nwire_api = "responses"\n'
    )
    home = codex_home(ctx, "restore", old)
    ctx.import_(home, CODEX_MODELS)
    ctx.restore(home)
    request = ctx.turn(home, extra={"OLD_RELAY_KEY": OLD_PROVIDER_KEY}, key=OLD_PROVIDER_KEY)
    if not request["path"].startswith("/old/"):
        raise Failure(f"after restore the turn went to {request['path']}")
    expect_model(request, "gpt-4.1")
    return "back to the old provider and its key"


def fake_jwt(claims):
    def part(document):
        return base64.urlsafe_b64encode(json.dumps(document).encode()).decode().rstrip("=")

    return f"{part({'alg': 'none', 'typ': 'JWT'})}.{part(claims)}.c2ln"


def codex_auth_json(ctx):
    logins = {
        "api key": ({"OPENAI_API_KEY": AUTH_JSON_KEY}, [AUTH_JSON_KEY]),
        "ChatGPT login": (
            {
                "OPENAI_API_KEY": None,
                "tokens": {
                    "id_token": fake_jwt({"email": "user@example.com", "exp": 4102444800}),
                    "access_token": CHATGPT_ACCESS,
                    "refresh_token": CHATGPT_REFRESH,
                    "account_id": "account-0010",
                },
                "last_refresh": "2026-12-30T08:00:00Z",
            },
            [CHATGPT_ACCESS, CHATGPT_REFRESH, "account-0010"],
        ),
    }
    for name, (auth, secrets) in logins.items():
        home = codex_home(ctx, "auth-json", auth=auth)
        ctx.import_(home, CODEX_MODELS)
        try:
            ctx.turn(home, secrets=secrets)
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None
    return "api key and ChatGPT login: not sent"


# Claude Code ----------------------------------------------------------------------

CLAUDE_MODELS = ["claude-sonnet-4-5", "claude-haiku-4-5", "claude-opus-4-1"]
ONBOARDED = {"hasCompletedOnboarding": True, "numStartups": 3}


def claude_home(ctx, scenario, settings=None, state=None):
    home = ctx.new_home(scenario)
    (home / ".claude").mkdir()
    if settings is not None:
        (home / ".claude" / "settings.json").write_text(json.dumps(settings, indent=2))
    (home / ".claude.json").write_text(json.dumps(dict(ONBOARDED, **(state or {})), indent=2))
    return home


def claude_roles(ctx):
    home = claude_home(ctx, "roles")
    roles = {
        "haiku": "claude-haiku-4-5",
        "sonnet": "claude-sonnet-4-5",
        "opus": "claude-opus-4-1",
        "subagent": "claude-haiku-4-5",
    }
    options = [part for role, model in roles.items() for part in ("--role", f"{role}={model}")]
    ctx.import_(home, CLAUDE_MODELS, *options)
    for alias in ("haiku", "sonnet", "opus"):
        request = ctx.turn(home, "--model", alias)
        if request["model"] != roles[alias]:
            raise Failure(f"--model {alias} sent {request['model']!r}, expected {roles[alias]!r}")
    task = "the sub-agent says hi"
    _, requests = ctx.client(home, prompt=f"AGENT<<{task}>>")
    own = [r for r in turns(requests, "claude") if task in json.dumps(r["body"]) and "AGENT<<" not in json.dumps(r["body"])]
    if not own:
        raise Failure("the sub-agent sent no request of its own")
    if any(r["model"] != roles["subagent"] for r in own):
        raise Failure(f"the sub-agent sent {sorted({r['model'] for r in own})}, expected {roles['subagent']!r}")
    if any(foreign_credentials(r, STATION_KEY) for r in own):
        raise Failure("the sub-agent sent a credential besides the station key")
    return "haiku, sonnet, opus aliases and the sub-agent sent their models"


def mcp_servers():
    return {"mcpServers": {"docs": {"type": "stdio", "command": sys.executable, "args": [str(HERE / "mcp_server.py")]}}}


def inline_tool_names(request):
    return [t.get("name") for t in request["body"].get("tools") or [] if not t.get("defer_loading")]


def claude_tool_search(ctx):
    seen = {}
    for mode in ("enabled", "disabled"):
        home = claude_home(ctx, f"tool-search-{mode}", state=mcp_servers())
        ctx.import_(home, CLAUDE_MODELS, "--tool-search", mode)
        names = inline_tool_names(ctx.turn(home))
        seen[mode] = ("ToolSearch" in names, "mcp__docs__ping" in names)
    if seen["enabled"] != (True, False):
        raise Failure(f"tool search on: ToolSearch sent {seen['enabled'][0]}, MCP tool inline {seen['enabled'][1]}")
    if seen["disabled"] != (False, True):
        raise Failure(f"tool search off: ToolSearch sent {seen['disabled'][0]}, MCP tool inline {seen['disabled'][1]}")
    return "on: ToolSearch, MCP tool deferred; off: MCP tool inline"


def claude_user_config(ctx):
    home = claude_home(ctx, "user-config", state=mcp_servers())
    hook_ran = home / "hook-ran"
    tool_ran = home / "tool-ran"
    # A program of the user's own: in -p mode only an allow rule lets it run.
    script = home / "project" / "mark.sh"
    script.write_text(f'#!/bin/sh\n: > "{tool_ran}"\n')
    script.chmod(0o755)
    settings = {
        "permissions": {"allow": ["Bash(./mark.sh:*)"], "deny": []},
        "env": {"MY_VAR": "keep me"},
        "hooks": {
            "UserPromptSubmit": [
                {"hooks": [{"type": "command", "command": f'printf %s "$MY_VAR" > "{hook_ran}"'}]}
            ]
        },
    }
    (home / ".claude" / "settings.json").write_text(json.dumps(settings, indent=2))
    ctx.import_(home, CLAUDE_MODELS, "--tool-search", "disabled")
    written = json.loads((home / ".claude" / "settings.json").read_text())
    if written.get("hooks") != settings["hooks"] or written["env"].get("MY_VAR") != "keep me":
        raise Failure("the import changed the user's hooks or env")
    request = ctx.turn(home, prompt="RUN<<./mark.sh>>")
    if "mcp__docs__ping" not in json.dumps(request["body"].get("tools")):
        raise Failure("the user's MCP server's tool is not offered")
    if not hook_ran.exists() or hook_ran.read_text() != "keep me":
        raise Failure("the user's hook did not run with the user's env")
    if not tool_ran.exists():
        raise Failure("the command allowed by Bash(./mark.sh:*) did not run")
    return "MCP tool, hook with env, allowed command honoured"


def claude_restore(ctx):
    old = {"env": {"ANTHROPIC_BASE_URL": f"{ctx.station.url}/old", "ANTHROPIC_AUTH_TOKEN": OLD_PROVIDER_KEY}}
    home = claude_home(ctx, "restore", settings=old)
    ctx.import_(home, CLAUDE_MODELS)
    ctx.restore(home)
    request = ctx.turn(home, key=OLD_PROVIDER_KEY)
    if not request["path"].startswith("/old/"):
        raise Failure(f"after restore the turn went to {request['path']}")
    return "back to the old provider and its key"


def claude_oauth(ctx):
    home = claude_home(ctx, "oauth")
    credentials = {
        "claudeAiOauth": {
            "accessToken": OAUTH_ACCESS,
            "refreshToken": OAUTH_REFRESH,
            "expiresAt": 4102444800000,
            "scopes": ["user:inference", "user:profile"],
            "subscriptionType": "pro",
        }
    }
    path = home / ".claude" / ".credentials.json"
    path.write_text(json.dumps(credentials))
    path.chmod(0o600)
    ctx.import_(home, CLAUDE_MODELS)
    ctx.turn(home, secrets=[OAUTH_ACCESS, OAUTH_REFRESH])
    return "not sent"


def claude_stored_key(ctx):
    """Either the import refuses, or the station never sees the stored key."""
    home = claude_home(ctx, "stored-key", state={"primaryApiKey": STORED_CONSOLE_KEY})
    refusal = ctx.import_(home, CLAUDE_MODELS, refused_ok=True)
    if refusal is not None:
        if STORED_CONSOLE_KEY in refusal:
            raise Failure("the refusal printed the stored key")
        return f"import refused: {refusal[:120]}"
    ctx.turn(home, secrets=[STORED_CONSOLE_KEY])
    return "imported; the stored key was not sent"


DOCTOR_LINE = re.compile(r"Auto-updates:\s*[a-z]+[^\n]*?(?=\s{2,}|\n|$)")


def claude_doctor(ctx):
    home = claude_home(ctx, "doctor")
    # 2.1.358 says "disabled (set by env: CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC)",
    # 2.1.50 "disabled (CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC set)".
    expected = {
        "before": re.compile(r"Auto-updates: enabled"),
        "after": re.compile(r"Auto-updates: disabled \(.*CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"),
    }
    seen = {}
    for moment in ("before", "after"):
        if moment == "after":
            ctx.import_(home, CLAUDE_MODELS)
        env = ctx.environment(home, {"TERM": "xterm-256color"}, traffic_switches=False)
        line = run_in_terminal(["claude", "doctor"], env, home / "project", DOCTOR_LINE, 60)
        if line is None:
            if moment == "before":
                raise NotApplicable("claude doctor shows no Auto-updates line")
            raise Failure("after the import claude doctor shows no Auto-updates line")
        seen[moment] = line
        if not expected[moment].match(line):
            raise Failure(f"{moment} the import: {line!r}, expected {expected[moment].pattern!r}")
    return f"{seen['before']} -> {seen['after']}"


# Both clients ---------------------------------------------------------------------


class Family:
    """What the scenarios both clients share need to know of one."""

    def __init__(self, make_home, models, model_option):
        self.make_home = make_home
        self.models = models
        self.model_option = model_option


def family(ctx):
    return CODEX if ctx.release.client == "codex" else CLAUDE


def default_model(ctx):
    client = family(ctx)
    home = client.make_home(ctx, "default")
    ctx.import_(home, client.models)
    expect_model(ctx.turn(home), client.models[0])
    return f"{client.models[0]} with the station key"


def second_model(ctx):
    client = family(ctx)
    home = client.make_home(ctx, "model")
    ctx.import_(home, client.models)
    second = client.models[1]
    expect_model(ctx.turn(home, client.model_option, second), second)
    return f"{client.model_option} {second} sent"


def shell_keys(ctx):
    client = family(ctx)
    home = client.make_home(ctx, "shell-keys")
    ctx.import_(home, client.models)
    shell = {"OPENAI_API_KEY": SHELL_OPENAI_KEY, "ANTHROPIC_API_KEY": SHELL_ANTHROPIC_KEY}
    ctx.turn(home, extra=shell, secrets=list(shell.values()))
    return "not sent"


CODEX = Family(codex_home, CODEX_MODELS, "-m")
CLAUDE = Family(claude_home, CLAUDE_MODELS, "--model")

CODEX_SCENARIOS = [
    ("default model", default_model),
    ("second model", second_model),
    ("catalog", codex_catalog),
    ("web search", codex_web_search),
    ("user config", codex_user_config),
    ("restore", codex_restore),
    ("shell keys", shell_keys),
    ("auth.json", codex_auth_json),
]

CLAUDE_SCENARIOS = [
    ("default model", default_model),
    ("second model", second_model),
    ("role models", claude_roles),
    ("tool search", claude_tool_search),
    ("user config", claude_user_config),
    ("restore", claude_restore),
    ("shell keys", shell_keys),
    ("OAuth credentials", claude_oauth),
    ("stored console key", claude_stored_key),
    ("doctor", claude_doctor),
]


def run_release(release, ferrolink, work, wanted):
    station = Station(work / "log")
    ctx = Context(release, ferrolink, station, work)
    scenarios = CODEX_SCENARIOS if release.client == "codex" else CLAUDE_SCENARIOS
    rows = []
    try:
        for name, scenario in scenarios:
            if wanted and name not in wanted:
                continue
            try:
                rows.append((release.name, name, "passed", scenario(ctx)))
            except NotApplicable as why:
                rows.append((release.name, name, "n/a", str(why)))
            except Failure as why:
                rows.append((release.name, name, "FAILED", str(why)))
            except Exception as error:  # a fault of the suite itself is still a row, not a crash
                rows.append((release.name, name, "FAILED", f"{type(error).__name__}: {error}"))
        targets = sorted(station.proxy_targets())
        note = ", ".join(targets) if targets else "nothing"
        rows.append((release.name, "proxy sink", "info", f"refused: {note}"[:200]))
    finally:
        station.stop()
    return rows


def print_table(rows):
    widths = [max(len(row[i]) for row in rows + [("release", "scenario", "result", "")]) for i in range(3)]
    header = ("release", "scenario", "result", "reason")
    for row in [header] + rows:
        print("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row[:3])) + "  " + row[3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ferrolink", required=True, type=Path)
    parser.add_argument("--release", action="append", type=named_release, default=[],
                        help="try this release instead of the pinned ones (codex@X.Y.Z, claude-code@X.Y.Z)")
    parser.add_argument("--scenario", action="append", default=[], help="run only this scenario (repeatable)")
    cache_root = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache")
    parser.add_argument("--cache", type=Path, default=cache_root / "ferrolink-clients")
    # Not below the system's temporary directory: Codex will not make its helper
    # binaries there.
    parser.add_argument("--work", type=Path, help="where the test homes go (kept); a fresh folder in the cache when left out")
    parser.add_argument("--jobs", type=int, default=max(2, min(len(os.sched_getaffinity(0)), 5)))
    args = parser.parse_args()

    ferrolink = args.ferrolink.resolve()
    if not os.access(ferrolink, os.X_OK):
        print(f"real-client suite: {ferrolink} is not an executable", file=sys.stderr)
        return 2
    pinned = {r.name: r for r in pinned_releases()}
    releases = [pinned.get(r.name, r) for r in args.release] or list(pinned.values())
    args.cache.mkdir(parents=True, exist_ok=True)
    missing = [r for r in releases if not r.installed_in(args.cache / r.name)]
    if missing:
        why = registry_unreachable()
        if why:
            print(f"real-client suite skipped: the npm registry cannot be reached ({why})")
            return 0
        try:
            with ThreadPoolExecutor(max_workers=len(missing)) as pool:
                list(pool.map(lambda r: install(r, args.cache), missing))
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            print(f"real-client suite: {error}", file=sys.stderr)
            return 1
    for release in releases:
        release.install_dir = args.cache / release.name

    work = args.work or Path(tempfile.mkdtemp(prefix="run-", dir=args.cache))
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(
            pool.map(lambda r: run_release(r, ferrolink, work / r.name, set(args.scenario)), releases)
        )
    rows = [row for result in results for row in result]
    print_table(rows)
    passed = sum(row[2] == "passed" for row in rows)
    failed = sum(row[2] == "FAILED" for row in rows)
    print(f"real-client suite: {time.monotonic() - started:.0f} s, test homes in {work}")
    print(f"{passed} passed, {failed} failed")
    if failed == 0 and args.work is None:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
