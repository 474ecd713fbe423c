#!/usr/bin/env bash
# How many times one `ferrolink import --yes` opens each client file, for every client,
# counted with strace against the real-client suite's station on 127.0.0.1. Several
# programs may be given, to set builds side by side; each column is one program.
#
#   bench/import/file_opens.sh build/dev/src/lib/ferrolink [another/ferrolink ...]
#
# Every import starts from the same files (seeded below the test home), so the counts
# compare. strace comes from Debian and is installed if missing.
set -euo pipefail
if [[ $# -eq 0 ]]; then
  echo "usage: $0 FERROLINK [FERROLINK ...]" >&2
  exit 2
fi
command -v strace >/dev/null || apt-get install -y strace >/dev/null
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
station_pid=
trap '[[ -n $station_pid ]] && kill "$station_pid"; rm -rf "$work"' EXIT

coproc STATION { exec python3 "$here/../../tests/clients/station.py" --log "$work"; }
station_pid=$STATION_PID
read -r ports <&"${STATION[0]}"
port=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["station"])' "$ports")
station="http://127.0.0.1:$port"

# A client file of each kind the imports read, with content, so that none is skipped
# as absent.
seed() {
  local home=$1
  mkdir -p "$home/.claude" "$home/.codex" "$home/.config/Code/User" \
    "$home/.config/Claude" "$home/.config/Claude-3p/configLibrary"
  echo '{"env": {"KEEP": "1"}}' >"$home/.claude/settings.json"
  echo '{"editor.tabSize": 2}' >"$home/.config/Code/User/settings.json"
  printf 'model = "o3"\n' >"$home/.codex/config.toml"
  echo '{}' >"$home/.config/Claude/claude_desktop_config.json"
  echo '{}' >"$home/.config/Claude-3p/claude_desktop_config.json"
}

declare -A models=([codex]=gpt-5.4 [codex-desktop]=gpt-5.4 [claude]=claude-sonnet-4-5
  [claude-vscode]=claude-sonnet-4-5 [claude-desktop]=claude-sonnet-4-5)

# One line per file: "<client> <path below home> <opens>".
count() {
  local program=$1 client=$2 home=$work/$RANDOM$RANDOM
  seed "$home"
  # LeakSanitizer cannot run under ptrace, for a sanitized build.
  ASAN_OPTIONS=detect_leaks=0 FERROLINK_API_KEY=sk-count strace -f -qq -e trace=openat -o "$home.trace" \
    "$program" import --home "$home" --client "$client" --station "$station" \
    --model "${models[$client]}" --yes >/dev/null
  grep -oP "openat\([^,]+, \"\K$home/[^\"]+" "$home.trace" |
    grep -v -e "^$home/.ferrolink" -e '\.tmp' | sort | uniq -c |
    while read -r opens file; do
      # Directories are opened to sync them after a write, which reads no file.
      [[ -d $file ]] || echo "$client ${file#"$home/"} $opens"
    done
}

for program in "$@"; do
  for client in codex codex-desktop claude claude-vscode claude-desktop; do
    count "$program" "$client"
  done >"$work/counts.$(echo "$program" | md5sum | cut -c1-8)"
done

column=0
for program in "$@"; do column=$((column + 1)); echo "[$column] $program"; done
printf '%-15s %-55s' client file
for ((i = 1; i <= $#; i++)); do printf ' %8s' "[$i]"; done
echo
cat "$work"/counts.* | awk '{print $1, $2}' | sort -u | while read -r client file; do
  printf '%-15s %-55s' "$client" "$file"
  for program in "$@"; do
    n=$(awk -v c="$client" -v f="$file" '$1 == c && $2 == f {print $3}' \
      "$work/counts.$(echo "$program" | md5sum | cut -c1-8)")
    printf ' %8s' "${n:-0}"
  done
  echo
done
