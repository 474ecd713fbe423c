#!/usr/bin/env bash
# The command line's start beside /bin/true: `ferrolink --version` and `ferrolink status
# --home DIR` timed by hyperfine in one run, with the shared objects each loads (as the
# dynamic loader reports them). More than one program may be given, to set builds side by side.
#
#   bench/cli/startup.sh build/release/src/lib/ferrolink [another/ferrolink ...]
#
# Pinned to one core ($CPU, default 0). hyperfine comes from Debian and is installed if missing.
set -euo pipefail
if [[ $# -eq 0 ]]; then
  echo "usage: $0 FERROLINK [FERROLINK ...]" >&2
  exit 2
fi
command -v hyperfine >/dev/null || apt-get install -y hyperfine >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

loaded() {
  LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -oP 'file=\S+(?=\s+\[0\];\s+needed)' | sort -u | wc -l
}

commands=(/bin/true)
for program in "$@"; do
  echo "$program: --version loads $(loaded "$program" --version) shared objects," \
       "status --home $(loaded "$program" status --home "$home")"
  commands+=("$program --version" "$program status --home $home")
done
taskset -c "${CPU:-0}" hyperfine -N --warmup 50 --runs "${RUNS:-1000}" --style basic "${commands[@]}"
