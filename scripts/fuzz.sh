#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) in build-fuzz/ and runs each one in turn.
# Usage: scripts/fuzz.sh [seconds-per-target] [target ...]     (default: 60 seconds, every target)
# Each target starts from its seeds in fuzz/corpus/<target>/ and from what earlier runs found
# (build-fuzz/fuzz-run/<target>/corpus/); an input that breaks a property, crashes, leaks or hangs is
# kept in build-fuzz/fuzz-run/<target>/findings/. To replay one: build-fuzz/fuzz/<target> <file>.
# Prints executions and findings per target, then a summary; exits non-zero if any target found
# something or failed to run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [seconds-per-target] [target ...]" >&2
  exit 2
fi
# Longest time for one input before it counts as a hang.
input_timeout="${LANTREL_FUZZ_INPUT_TIMEOUT:-30}"

bash scripts/setup.sh
# Warnings stay warnings here: the gcc builds hold them to -Werror, and a clang-only warning
# should not keep the fuzzers from running.
cmake -S . -B build-fuzz -G Ninja -DLANTREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTREL_WERROR="${LANTREL_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz --parallel "$(nproc)"

declare -A extra_args=()
all=()
while IFS=$'\t' read -r name args; do
  [ -n "$name" ] || continue
  all+=("$name")
  extra_args["$name"]="$args"
done <build-fuzz/fuzz/fuzzers.txt

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=("${all[@]}")
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

rows=()
failed=0
for name in "${targets[@]}"; do
  if [ -z "${extra_args[$name]+set}" ]; then
    echo "fuzz: no target named $name (known: ${all[*]})" >&2
    exit 2
  fi
  run="build-fuzz/fuzz-run/$name"
  rm -rf "$run/findings"
  mkdir -p "$run/corpus" "$run/findings"
  seeds=()
  if [ -d "fuzz/corpus/$name" ]; then
    seeds=("fuzz/corpus/$name")
  fi
  read -r -a args <<<"${extra_args[$name]}"
  echo "fuzz: $name for ${seconds}s"
  # New inputs go to the first corpus folder only, so the committed seeds stay as they are.
  set +e
  "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout="$input_timeout" -print_final_stats=1 \
    -artifact_prefix="$run/findings/" "${args[@]}" "$run/corpus" "${seeds[@]}" >"$run/log" 2>&1
  rc=$?
  set -e
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -n 1)
  if [ -z "$executions" ]; then
    executions=$(grep -oE '^#[0-9]+' "$run/log" | tail -n 1 | tr -d '#')
  fi
  corpus=$(find "$run/corpus" -type f | wc -l)
  findings=$(find "$run/findings" -type f | wc -l)
  status=ok
  if [ "$findings" -gt 0 ]; then
    status=FOUND
  elif [ "$rc" -ne 0 ]; then
    status="FAILED (exit $rc)"
  fi
  if [ "$status" != ok ]; then
    failed=1
    echo "fuzz: $name: $status; the end of $run/log:"
    tail -n 40 "$run/log"
    find "$run/findings" -type f -printf '  finding: %p\n'
  fi
  echo "fuzz: $name: ${executions:-0} executions, $findings findings"
  rows+=("$(printf '%-24s %8s %14s %8s %9s  %s' "$name" "$seconds" "${executions:-0}" "$corpus" "$findings" "$status")")
done

echo
printf '%-24s %8s %14s %8s %9s  %s\n' target seconds executions corpus findings status
for row in "${rows[@]}"; do
  echo "$row"
done
exit "$failed"
