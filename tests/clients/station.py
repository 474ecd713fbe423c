#!/usr/bin/env python3
"""A relay station and a refusing proxy on 127.0.0.1, for the real clients.

The station answers ferrolink's discovery (GET /v1/models, the capability document),
the Responses API (POST /v1/responses) and the Messages API (POST /v1/messages,
/v1/messages/count_tokens) with streamed server-sent events that end a turn. It logs
every request, one JSON line each: path, every header that can carry a credential,
the model, and the body. A path may carry a prefix before "/v1/" ("/old/v1/messages"),
so one station also plays the provider a client used before the import. The proxy
refuses every request, CONNECT or plain, and logs where the client tried to go. Once
both listen, one JSON line with the two ports goes to standard output, so the caller
waits on that line and not on time.

    station.py --log DIR
"""

import argparse
import json
import os
import re
import socketserver
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CATALOG = {
    "object": "list",
    "data": [
        {"id": "gpt-5.4", "display_name": "GPT-5.4"},
        {"id": "gpt-5.4-mini"},
        {"id": "claude-sonnet-4-5", "display_name": "Claude Sonnet 4.5"},
        {"id": "claude-haiku-4-5"},
        {"id": "claude-opus-4-1"},
    ],
}

SUPPORTED = {"messages": {"status": "supported"}, "claude_tool_search": {"status": "supported"}}
CAPABILITIES = {
    "object": "quorvale.connect_capabilities",
    "schema_version": 1,
    "models": {m: SUPPORTED for m in ("claude-sonnet-4-5", "claude-haiku-4-5", "claude-opus-4-1")},
}

# Headers that carry a credential, or could: whatever names an auth, a key, a token or
# a cookie is logged too, so a client's new way of sending one is seen.
CREDENTIAL_WORDS = ("auth", "key", "token", "cookie", "secret", "session")

REPLY = "hi from the station"


def api_route(path):
    route = path.split("?", 1)[0]
    at = route.find("/v1/")
    return route[at:] if at >= 0 else route


def requested_tool(body):
    """The tool call a prompt asks the station to make, as (name, input): "RUN<<touch x>>"
    runs a shell command, "AGENT<<task>>" starts a sub-agent on the task (the tool is
    "Agent" or, in older releases, "Task"). None when the last message already carries
    the tool's result: then the turn ends with text."""
    messages = body.get("messages") or []
    if not messages or not isinstance(messages[-1], dict):
        return None
    content = messages[-1].get("content")
    blocks = content if isinstance(content, list) else [{"type": "text", "text": content or ""}]
    if any(isinstance(b, dict) and b.get("type") == "tool_result" for b in blocks):
        return None
    text = " ".join(b.get("text") or "" for b in blocks if isinstance(b, dict) and b.get("type") == "text")
    command = re.search(r"RUN<<(.*?)>>", text)
    if command:
        return "Bash", {"command": command.group(1), "description": "Run the command"}
    task = re.search(r"AGENT<<(.*?)>>", text)
    if task:
        names = {t.get("name") for t in body.get("tools") or [] if isinstance(t, dict)}
        name = "Agent" if "Agent" in names else "Task"
        return name, {"description": "Sub-agent", "prompt": task.group(1), "subagent_type": "general-purpose"}
    return None


def credential_headers(headers):
    return {
        name.lower(): value
        for name, value in headers.items()
        if any(word in name.lower() for word in CREDENTIAL_WORDS)
    }


def responses_events(model):
    response = {"id": "resp_1", "object": "response", "model": model, "status": "in_progress", "output": []}
    message = {"id": "msg_1", "type": "message", "role": "assistant", "status": "in_progress", "content": []}
    part = {"type": "output_text", "text": "", "annotations": []}
    done_part = dict(part, text=REPLY)
    done_message = dict(message, status="completed", content=[done_part])
    usage = {
        "input_tokens": 10,
        "input_tokens_details": {"cached_tokens": 0},
        "output_tokens": 5,
        "output_tokens_details": {"reasoning_tokens": 0},
        "total_tokens": 15,
    }
    yield "response.created", {"response": response}
    yield "response.output_item.added", {"output_index": 0, "item": message}
    yield "response.content_part.added", {"item_id": "msg_1", "output_index": 0, "content_index": 0, "part": part}
    yield "response.output_text.delta", {"item_id": "msg_1", "output_index": 0, "content_index": 0, "delta": REPLY}
    yield "response.output_text.done", {"item_id": "msg_1", "output_index": 0, "content_index": 0, "text": REPLY}
    yield "response.content_part.done", {"item_id": "msg_1", "output_index": 0, "content_index": 0, "part": done_part}
    yield "response.output_item.done", {"output_index": 0, "item": done_message}
    yield "response.completed", {
        "response": dict(response, status="completed", output=[done_message], usage=usage)
    }


def messages_events(model, tool=None):
    usage = {"input_tokens": 10, "output_tokens": 1}
    yield "message_start", {
        "message": {
            "id": "msg_1",
            "type": "message",
            "role": "assistant",
            "model": model,
            "content": [],
            "stop_reason": None,
            "stop_sequence": None,
            "usage": usage,
        }
    }
    if tool is None:
        yield "content_block_start", {"index": 0, "content_block": {"type": "text", "text": ""}}
        yield "content_block_delta", {"index": 0, "delta": {"type": "text_delta", "text": REPLY}}
        stop = "end_turn"
    else:
        name, arguments = tool
        block = {"type": "tool_use", "id": "toolu_1", "name": name, "input": {}}
        yield "content_block_start", {"index": 0, "content_block": block}
        yield "content_block_delta", {"index": 0, "delta": {"type": "input_json_delta", "partial_json": json.dumps(arguments)}}
        stop = "tool_use"
    yield "content_block_stop", {"index": 0}
    yield "message_delta", {"delta": {"stop_reason": stop, "stop_sequence": None}, "usage": {"output_tokens": 5}}
    yield "message_stop", {}


class Log:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, record):
        with self._lock:
            self._file.write(json.dumps(record, ensure_ascii=False) + "\n")
            self._file.flush()


class StationHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log = None

    def log_message(self, *args):
        pass

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            return json.loads(raw) if raw else None
        except ValueError:
            return None

    def _record(self, body):
        model = body.get("model") if isinstance(body, dict) else None
        self.log.write(
            {
                "method": self.command,
                "path": self.path,
                "credentials": credential_headers(self.headers),
                "headers": dict(self.headers.items()),
                "anthropic-beta": self.headers.get("anthropic-beta"),
                "model": model,
                "body": body,
            }
        )

    def _json(self, status, document):
        data = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _stream(self, events):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Connection", "close")
        self.end_headers()
        for name, data in events:
            data = dict(data, type=name)
            self.wfile.write(f"event: {name}\ndata: {json.dumps(data)}\n\n".encode())
            self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        self._record(None)
        route = api_route(self.path)
        if route == "/v1/models":
            self._json(200, CATALOG)
        elif route == "/v1/brennic/connect":
            self._json(200, CAPABILITIES)
        else:
            self._json(404, {"error": {"type": "not_found", "message": "no such route"}})

    def do_POST(self):
        body = self._body()
        self._record(body)
        route = api_route(self.path)
        model = body.get("model", "") if isinstance(body, dict) else ""
        if route == "/v1/responses":
            self._stream(responses_events(model))
        elif route == "/v1/messages/count_tokens":
            self._json(200, {"input_tokens": 10})
        elif route == "/v1/messages":
            if isinstance(body, dict) and body.get("stream"):
                self._stream(messages_events(model, requested_tool(body)))
            else:
                self._json(
                    200,
                    {
                        "id": "msg_1",
                        "type": "message",
                        "role": "assistant",
                        "model": model,
                        "content": [{"type": "text", "text": REPLY}],
                        "stop_reason": "end_turn",
                        "usage": {"input_tokens": 10, "output_tokens": 5},
                    },
                )
        else:
            self._json(404, {"error": {"type": "not_found", "message": "no such route"}})


class ProxyHandler(socketserver.StreamRequestHandler):
    """Refuses whatever comes: nothing a client under test sends may leave 127.0.0.1."""

    log = None

    def handle(self):
        line = self.rfile.readline(8192).decode("latin-1").strip()
        parts = line.split(" ")
        if len(parts) >= 2:
            self.log.write({"method": parts[0], "target": parts[1]})
        self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")


class QuietErrors:
    """A client that hangs up mid-answer is no fault of the station: only other errors
    are printed."""

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class StationServer(QuietErrors, ThreadingHTTPServer):
    daemon_threads = True


class ProxyServer(QuietErrors, socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True, help="directory for station.jsonl and proxy.jsonl")
    args = parser.parse_args()

    StationHandler.log = Log(os.path.join(args.log, "station.jsonl"))
    ProxyHandler.log = Log(os.path.join(args.log, "proxy.jsonl"))
    station = StationServer(("127.0.0.1", 0), StationHandler)
    proxy = ProxyServer(("127.0.0.1", 0), ProxyHandler)
    threading.Thread(target=proxy.serve_forever, daemon=True).start()

    print(json.dumps({"station": station.server_address[1], "proxy": proxy.server_address[1]}), flush=True)
    try:
        station.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
