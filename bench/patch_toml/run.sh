#!/usr/bin/env bash
# Side-by-side run of the TOML editor against the toml_edit peer of the shared
# config-editor benchmark: same generated inputs, same edit, each output checked
# with the benchmark's verify.py. Prints one table with the speed ratio.
#
#   bench/patch_toml/run.sh            # sizes 64K 1M 8M
#   SIZES="64K 1M" bench/patch_toml/run.sh
#
# Needs a Release build of toml_bench in build/toml-rel (or $BUILD), Python 3.11
# for the generator, and the peer prerequisites of ../shared/bench/setup.sh
# (librust-toml-edit-dev and cargo) to build the toml_edit driver offline.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
shared="$(cd "$root/../shared/bench" && pwd)"
build="${BUILD:-$root/build/toml-rel}"
sizes="${SIZES:-64K 1M 8M}"
py=/usr/bin/python3
cargo="${CARGO:-$(command -v cargo || echo /root/.cargo/bin/cargo)}"
work="$build/bench-toml"
mkdir -p "$work/inputs" "$work/out" "$work/peer"

cmake --build "$build" --target toml_bench >/dev/null
ours="$build/bench/patch_toml/toml_bench"

peer="$work/cargo-target/release/toml_edit_peer"
if [[ ! -x "$peer" ]]; then
    cp "$shared/peers/toml_edit_rs/Cargo.toml" "$work/peer/"
    cp -r -T "$shared/peers/toml_edit_rs/src" "$work/peer/src"
    (cd "$work/peer" && CARGO_TARGET_DIR="$work/cargo-target" "$cargo" build --release --quiet --offline \
        --config "$shared/.cargo/config.toml")
fi

repeats() { if (($1 <= 262144)); then echo 200; elif (($1 <= 2097152)); then echo 20; else echo 5; fi; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
verdict() { "$py" "$shared/verify.py" toml "$1" "$2" >"$2.verify.txt" 2>&1 && echo ok || echo "FAIL: $(sed -n 's/^SHORT=//p' "$2.verify.txt")"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| input | bytes | toml_edit median us | ours median us | ratio (median) | toml_edit min us | ours min us | ratio (min) | ours MB/s | ours peak heap / input | ours peak RSS growth / input | verify toml_edit | verify ours |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for size in $sizes; do
    input="$work/inputs/config-$size.toml"
    [[ -s "$input" ]] || "$py" "$shared/gen_toml.py" --size "$size" --seed 1 -o "$input" 2>/dev/null
    bytes=$(stat -c %s "$input")
    n=$(repeats "$bytes")
    peer_line=$("$peer" "$input" "$n" "$work/out/toml_edit-$size.toml")
    our_line=$("$ours" "$input" "$n" "$work/out/ours-$size.toml")
    pm=$(field median_us "$peer_line"); om=$(field median_us "$our_line")
    pn=$(field min_us "$peer_line"); on=$(field min_us "$our_line")
    heap=$(field peak_heap_kib "$our_line")
    rss=$(field peak_rss_growth_kib "$our_line")
    awk -v s="$size" -v b="$bytes" -v pm="$pm" -v om="$om" -v pn="$pn" -v on="$on" -v heap="$heap" -v rss="$rss" \
        -v vp="$(verdict "$input" "$work/out/toml_edit-$size.toml")" -v vo="$(verdict "$input" "$work/out/ours-$size.toml")" \
        'BEGIN { printf "| config-%s | %d | %.1f | %.1f | %.1fx | %.1f | %.1f | %.1fx | %.1f | %.1fx | %.1fx | %s | %s |\n",
                 s, b, pm, om, pm / om, pn, on, pn / on, b / om, heap * 1024 / b, rss * 1024 / b, vp, vo }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
