#!/usr/bin/env bash
# Runs the JSON patch and JSONC edit drivers side by side with their peers of
# the shared bench folder, on inputs from its generators, and checks our outputs
# with its verify.py.
#
#   bench/patch_json/run.sh            # sizes 1M 8M
#   SIZES="64K 1M 8M" bench/patch_json/run.sh
#
# Needs what the shared bench's setup.sh installs (g++, nlohmann, node and
# jsonc-parser); jsonc-parser is looked up in the bench folder's node_modules
# or in NODE_PATH.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
shared=${FERROLINK_SHARED_DIR:-$root/../shared}
peers="$shared/bench"
work="$root/build/bench-patch-json"
SIZES=${SIZES:-"1M 8M"}
py=/usr/bin/python3
mkdir -p "$work"/{bin,inputs,out}

cmake -S "$root" -B "$work/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/release" --target bench_json_patch bench_jsonc_edit >/dev/null
ours="$work/release/bench/patch_json"
if [[ ! -x "$work/bin/nlohmann_peer" ]]; then
  g++ -std=c++17 -O2 -DNDEBUG -o "$work/bin/nlohmann_peer" "$peers/peers/cpp/nlohmann_peer.cpp"
fi

repeats() { if (($1 <= 2097152)); then echo 20; else echo 5; fi; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }

# row KIND INPUT LABEL COMMAND...: one timed run, then verify.py on its output
row() {
  local kind="$1" input="$2" label="$3"
  shift 3
  local bytes out line verdict
  bytes=$(stat -c %s "$input")
  out="$work/out/$label--$(basename "$input")"
  line=$("$@" "$input" "$(repeats "$bytes")" "$out")
  verdict=$("$py" "$peers/verify.py" "$kind" "$input" "$out" | sed -n 's/^RESULT=//p')
  printf '| %-34s | %-26s | %8s | %11s | %11s | %7.2f | %s |\n' "$(field engine "$line")" \
    "$(basename "$input")" "$bytes" "$(field median_us "$line")" "$(field min_us "$line")" \
    "$(awk -v b="$bytes" -v t="$(field median_us "$line")" 'BEGIN{print b/t}')" "$verdict"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "| engine                             | input                      |    bytes |   median us |      min us |    MB/s | verify |"
echo "|------------------------------------|----------------------------|----------|-------------|-------------|---------|--------|"
for size in $SIZES; do
  jsonc="$work/inputs/settings-$size.jsonc"
  json="$work/inputs/settings-$size-indent2.json"
  [[ -s "$jsonc" ]] || "$py" "$peers/gen_jsonc.py" --size "$size" --seed 1 -o "$jsonc" >/dev/null
  [[ -s "$json" ]] || "$py" "$peers/gen_json.py" --size "$size" --seed 1 --indent 2 -o "$json" >/dev/null
  row jsonc "$jsonc" jsonc-parser-noformat node "$peers/peers/node/jsonc_peer.js" --no-format
  row jsonc "$jsonc" ours-jsonc "$ours/bench_jsonc_edit"
  row jsonc "$jsonc" ours-jsonc-decode "$ours/bench_jsonc_edit" --decode
  row json "$json" nlohmann "$work/bin/nlohmann_peer"
  row json "$json" ours-json "$ours/bench_json_patch"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
