#!/usr/bin/env bash
# Builds the page, then runs the type check, the unit tests (Vitest) and the browser tests
# (Debian's Chromium), printing "N passed, N failed" after each runner.
set -uo pipefail
web=$(cd "$(dirname "$0")" && pwd)
cd "$web"
"$web/build.sh" || exit 1
# The browser tests run this build, with a built-in station; dist/ is left as it ships.
npm run --silent build:test-page || exit 1
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
status=0

if npx tsc --noEmit -p .; then
  echo "web type check: 1 passed, 0 failed"
else
  echo "web type check: 0 passed, 1 failed"
  status=1
fi

npx vitest run --reporter=default --reporter=json --outputFile="$reports/unit.json" || status=1
node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  console.log(`web unit tests: ${r.numPassedTests} passed, ${r.numFailedTests} failed`);
  if (r.numTotalTests === 0) process.exit(1);
' "$reports/unit.json" || status=1

node --test --test-concurrency=2 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$reports/browser.tap" \
  tests/browser/*.test.mjs || status=1
passed=$(grep -m1 '^# pass ' "$reports/browser.tap" | cut -d' ' -f3)
failed=$(grep -m1 '^# fail ' "$reports/browser.tap" | cut -d' ' -f3)
echo "web browser tests: ${passed:-0} passed, ${failed:-0} failed"
[ "${passed:-0}" -gt 0 ] || status=1
exit $status
