#!/usr/bin/env bash
# Installs the page's packages from the lockfile when they are missing or stale, and
# builds dist/ when its sources changed since the last build. Left untouched, dist/
# keeps its files and times, so the program that embeds it is not rebuilt.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
cd "$web"
command -v npm >/dev/null || { echo "web: npm not found (Node.js 20 with npm is needed to build the page)" >&2; exit 1; }
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

# Everything the build reads: its sources, its configuration, the settings taken from
# the environment and the version line of CMakeLists.txt.
sources_fingerprint() {
  {
    printf '%s\n' "${FERROLINK_DEFAULT_STATION_URL:-}" "${FERROLINK_EXAMPLE_URL:-}"
    grep -m1 'project(ferrolink' ../CMakeLists.txt
    find index.html package.json package-lock.json tsconfig.json vite.config.ts src public \
      -type f -print0 | sort -z | xargs -0 sha256sum
  } | sha256sum | cut -d' ' -f1
}
stamp=node_modules/.ferrolink-dist-sources
fingerprint=$(sources_fingerprint)
if [ -f dist/index.html ] && [ "$(cat "$stamp" 2>/dev/null)" = "$fingerprint" ]; then
  echo "web: dist/ is up to date"
  exit 0
fi
rm -f "$stamp"
npx vite build --logLevel warn
echo "$fingerprint" >"$stamp"
