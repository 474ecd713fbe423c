#!/usr/bin/env bash
# Times our JSONC editor and JSON patch side by side with their peers (the
# jsonc-parser driver on Node, the nlohmann ordered_json harness, RapidJSON's
# reader splicing the same byte-exact edit) on the same generated inputs, and
# checks every output with verify.py. Everything comes from the repository; the
# peers and inputs are built under build/side-by-side.
#
#   bench/patch_json/run.sh                      # sizes 1M 8M
#   SIZES="64K 1M" bench/patch_json/run.sh
#
# jsonc-parser with formatting options costs about a second per MiB and more
# (every formatting edit copies the whole text), so it runs only on inputs up to
# JSONC_FORMAT_MAX_BYTES (default 2 MiB); its --no-format variant runs on all.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/side_by_side/common.sh"
sizes=${SIZES:-"1M 8M"}
format_max=${JSONC_FORMAT_MAX_BYTES:-2097152}

build_drivers bench_json_patch bench_jsonc_edit nlohmann_peer rapidjson_peer

# The Node peer, installed from its own lockfile into the work folder.
peer="$work/jsonc-peer"
node_problem=""
if ferrolink_check_node 2>/dev/null; then
  mkdir -p "$peer"
  cp -p "$side_by_side/peers/jsonc/"{package.json,package-lock.json,jsonc_peer.cjs} "$peer/"
  if [[ ! -f $peer/node_modules/.package-lock.json || $peer/package-lock.json -nt $peer/node_modules/.package-lock.json ]]; then
    (cd "$peer" && npm ci --no-audit --no-fund --loglevel=error >&2)
  fi
else
  node_problem="Node.js 20 with npm not found (scripts/deps.sh says what to install)"
  echo "jsonc-parser skipped: $node_problem"
fi

# row KIND INPUT LABEL COMMAND...: one run of a driver, then verify.py on its output.
row() {
  local kind=$1 input=$2 label=$3
  shift 3
  local bytes out line
  bytes=$(stat -c %s "$input")
  out="$work/out/$label--$(basename "$input")"
  line=$("$@" "$input" "$(repeats "$bytes")" "$out")
  printf '| %-42s | %-26s | %8s | %11s | %11s | %7.2f | %5s | %s |\n' "$(field engine "$line")" \
    "$(basename "$input")" "$bytes" "$(field median_us "$line")" "$(field min_us "$line")" \
    "$(awk -v b="$bytes" -v t="$(field median_us "$line")" 'BEGIN { print b / t }')" \
    "$(field iters "$line")" "$(verdict "$kind" "$input" "$out")"
}

skipped() {
  printf '| %-42s | %-26s | %8s | %11s | %11s | %7s | %5s | %s |\n' "$1" "$(basename "$2")" \
    "$(stat -c %s "$2")" "" "" "" "" "skipped: $3"
}

echo "load average before: $(load_average)"
echo "| engine                                     | input                      |    bytes |   median us |      min us |    MB/s | iters | verify |"
echo "|--------------------------------------------|----------------------------|----------|-------------|-------------|---------|-------|--------|"
for size in $sizes; do
  generate jsonc "$size"
  jsonc=$generated
  generate json "$size" --indent 2
  json=$generated
  if [[ -n $node_problem ]]; then
    skipped jsonc-parser "$jsonc" "$node_problem"
  elif (($(stat -c %s "$jsonc") > format_max)); then
    skipped jsonc-parser "$jsonc" "larger than JSONC_FORMAT_MAX_BYTES"
    row jsonc "$jsonc" jsonc-parser-noformat node "$peer/jsonc_peer.cjs" --no-format
  else
    row jsonc "$jsonc" jsonc-parser node "$peer/jsonc_peer.cjs"
    row jsonc "$jsonc" jsonc-parser-noformat node "$peer/jsonc_peer.cjs" --no-format
  fi
  row jsonc "$jsonc" ours-jsonc "$drivers/patch_json/bench_jsonc_edit"
  row jsonc "$jsonc" ours-jsonc-decode "$drivers/patch_json/bench_jsonc_edit" --decode
  row json "$json" nlohmann "$drivers/side_by_side/nlohmann_peer"
  row json "$json" rapidjson "$drivers/side_by_side/rapidjson_peer"
  row json "$json" ours-json "$drivers/patch_json/bench_json_patch"
done
echo "load average after: $(load_average)"
