#!/usr/bin/env bash
# Times our TOML editor side by side with toml_edit (Rust) and toml++ (C++) on
# the same generated Codex config.toml inputs and the same edit, checks every
# output with verify.py, and prints one table with the speed ratios and our
# memory. Everything comes from the repository; the peers and inputs are built
# under build/side-by-side and build/bench.
#
#   bench/patch_toml/run.sh                      # sizes 64K 1M 8M
#   SIZES="64K 1M" bench/patch_toml/run.sh
#
# The toml_edit driver builds offline from the crate sources of Debian's
# librust-toml-edit-dev (installed here) with the machine's cargo ($CARGO, or
# cargo on PATH, or ~/.cargo/bin/cargo). Without cargo its columns are skipped.
# The toml++ driver builds with ours from Debian's libtomlplusplus-dev (installed
# here); toml++ keeps no comments and sorts keys, so verify.py fails its output.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/side_by_side/common.sh"
sizes=${SIZES:-"64K 1M 8M"}

ferrolink_install_missing libtomlplusplus-dev
build_drivers toml_bench tomlplusplus_peer
ours="$drivers/patch_toml/toml_bench"
tomlplusplus="$drivers/patch_toml/tomlplusplus_peer"

cargo=${CARGO:-$(command -v cargo || echo "$HOME/.cargo/bin/cargo")}
peer=""
if [[ -x $cargo ]]; then
  ferrolink_install_missing librust-toml-edit-dev
  source_dir="$work/toml-edit-peer"
  mkdir -p "$source_dir"
  cp -pr "$side_by_side/peers/toml_edit/"{Cargo.toml,src} "$source_dir/"
  (cd "$source_dir" && CARGO_TARGET_DIR="$work/cargo-target" "$cargo" build --release --quiet --offline \
    --config "$side_by_side/peers/toml_edit/cargo-config.toml")
  peer="$work/cargo-target/release/toml_edit_peer"
else
  echo "toml_edit skipped: no cargo (set CARGO, or install Rust) to build its driver"
fi

# peer_run INPUT REPEATS OUTPUT: the toml_edit line, or nothing without the peer.
peer_run() { [[ -z $peer ]] || "$peer" "$@"; }

echo "load average before: $(load_average)"
printf '| input | bytes | toml_edit median us | toml++ median us | ours median us | toml_edit / ours (median) | toml++ / ours (median) | toml_edit min us | toml++ min us | ours min us | toml_edit / ours (min) | toml++ / ours (min) | ours MB/s | ours peak heap / input | ours peak RSS growth / input | verify toml_edit | verify toml++ | verify ours |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for size in $sizes; do
  generate toml "$size"
  input=$generated
  bytes=$(stat -c %s "$input")
  n=$(repeats "$bytes")
  peer_out="$work/out/toml_edit--$(basename "$input")"
  plus_out="$work/out/tomlplusplus--$(basename "$input")"
  our_out="$work/out/ours--$(basename "$input")"
  peer_line=$(peer_run "$input" "$n" "$peer_out")
  plus_line=$("$tomlplusplus" "$input" "$n" "$plus_out")
  our_line=$("$ours" "$input" "$n" "$our_out")
  peer_verdict=$([[ -z $peer ]] && echo skipped || verdict toml "$input" "$peer_out")
  awk -v s="$size" -v b="$bytes" -v pm="$(field median_us "$peer_line")" -v om="$(field median_us "$our_line")" \
    -v pn="$(field min_us "$peer_line")" -v on="$(field min_us "$our_line")" \
    -v tm="$(field median_us "$plus_line")" -v tn="$(field min_us "$plus_line")" \
    -v heap="$(field peak_heap_kib "$our_line")" -v rss="$(field peak_rss_growth_kib "$our_line")" \
    -v vp="$peer_verdict" -v vt="$(verdict toml "$input" "$plus_out")" -v vo="$(verdict toml "$input" "$our_out")" '
    function ratio(peer, ours) { return peer == "" ? "-" : sprintf("%.1fx", peer / ours) }
    function shown(value) { return value == "" ? "-" : sprintf("%.1f", value) }
    BEGIN {
      printf "| config-%s | %d | %s | %.1f | %.1f | %s | %s | %s | %.1f | %.1f | %s | %s | %.1f | %.1fx | %.1fx | %s | %s | %s |\n",
        s, b, shown(pm), tm, om, ratio(pm, om), ratio(tm, om), shown(pn), tn, on, ratio(pn, on),
        ratio(tn, on), b / om, heap * 1024 / b, rss * 1024 / b, vp, vt, vo
    }'
done
echo "load average after: $(load_average)"
