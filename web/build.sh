#!/usr/bin/env bash
# Installs the page's packages from the lockfile when they are missing or stale, and builds dist/.
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
cd "$web"
command -v npm >/dev/null || { echo "web: npm not found (Node.js 20 with npm is needed to build the page)" >&2; exit 1; }
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
npx vite build --logLevel warn
