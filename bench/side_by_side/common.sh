# Sourced by bench/patch_json/run.sh and bench/patch_toml/run.sh (after setting
# `root`): the build of the C++ drivers, the generated inputs, and the helpers
# that print one row per driver run.

side_by_side="$root/bench/side_by_side"
work="${BENCH_WORK:-$root/build/side-by-side}"
mkdir -p "$work/inputs" "$work/out"
# The generators run from the source tree: no bytecode caches there.
export PYTHONDONTWRITEBYTECODE=1

source "$root/scripts/deps.sh"
ferrolink_install_missing "${FERROLINK_BUILD_PACKAGES[@]}" "${FERROLINK_BENCH_PACKAGES[@]}"
python3 -c 'import tomllib' 2>/dev/null || { echo "the generators and verify.py need Python 3.11 or newer" >&2; exit 1; }

# build_drivers TARGET...: a Release build of the programs only, no tests.
build_drivers() {
  local build="$root/build/bench"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DFERROLINK_BENCH=ON -DFERROLINK_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
  drivers="$build/bench"
}

# generate KIND SIZE [generator option...]: sets `generated` to the path of a
# generated input, made again only when the generator changed.
generate() {
  local kind=$1 size=$2
  shift 2
  local stem=settings options
  [[ $kind == toml ]] && stem=config
  options=$(printf '%s' "$@" | tr -d ' -')
  generated="$work/inputs/$stem-$size${options:+-$options}.$kind"
  if [[ ! -s $generated || $side_by_side/generate.py -nt $generated ]]; then
    python3 "$side_by_side/generate.py" "$kind" --size "$size" "$@" -o "$generated"
  fi
}

# The timed iterations a driver is given: its loop also stops after BENCH_MAX_SECONDS.
repeats() { if (($1 <= 262144)); then echo 200; elif (($1 <= 2097152)); then echo 20; else echo 5; fi; }

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }

# verdict KIND INPUT OUTPUT: "ok" or "FAIL: <why>"; the report goes beside OUTPUT.
verdict() {
  python3 "$side_by_side/verify.py" "$1" "$2" "$3" >"$3.verify.txt" 2>&1
  sed -n 's/^RESULT=//p' "$3.verify.txt" | grep . || echo "FAIL: verify.py broke, see $3.verify.txt"
}

load_average() { cut -d' ' -f1-3 /proc/loadavg; }
