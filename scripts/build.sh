#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [--sanitize]
#   --sanitize  builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/
# Warnings are errors when CI is set (as in CI) or LANTREL_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-sanitize
  options+=(-DLANTREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DLANTREL_BUILD_BENCH=OFF)
fi
werror="${LANTREL_WERROR:-OFF}"
if [ -n "${CI:-}" ]; then
  werror=ON
fi

cmake -S . -B "$build_dir" -G Ninja -DLANTREL_WERROR="$werror" "${options[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
