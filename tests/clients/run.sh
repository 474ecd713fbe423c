#!/usr/bin/env bash
# Runs the real-client suite against a build of ferrolink:
#
#   tests/clients/run.sh [BUILD_DIR] [suite options]    # BUILD_DIR defaults to build/test
#   tests/clients/run.sh build/dev --release claude-code@2.1.352 --scenario "stored console key"
#
# The pinned releases are installed into ${XDG_CACHE_HOME:-$HOME/.cache}/ferrolink-clients
# on the first run; where the npm registry cannot be reached for that, the suite says so
# in one line and succeeds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/test}
if (($# > 0)); then shift; fi
exec python3 "$here/suite.py" --ferrolink "$build/src/lib/ferrolink" "$@"
