#!/usr/bin/env bash
# Runs every test suite; fails when any of them fails, after running them all.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()

echo "== backend and app tests (ctest)"
ctest --preset default -j2 || failed+=(ctest)

echo "== Windows build: the core's tests under Wine (ctest)"
{ cmake --preset windows >/dev/null && cmake --build --preset windows -j2 &&
  ctest --preset windows -j2; } ||
  failed+=(windows)

echo "== page unit tests (vitest)"
(cd ui && npm test --silent) || failed+=(vitest)

if [[ -f ui/package.json ]] && grep -q '"test:e2e"' ui/package.json; then
  echo "== page browser tests (playwright + chromium)"
  (cd ui && npm run --silent test:e2e) || failed+=(playwright)
fi

if ((${#failed[@]})); then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
