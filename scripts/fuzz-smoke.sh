#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each for a few seconds on a scratch
# copy of its seeds in fuzz/corpus/<target>/. Fails when a target does not build or a run finds
# a crash, a leak or a hang; the input that did it is kept in build/fuzz/findings/.
# The mutations follow one fixed seed, so the smoke run tries the same inputs every time (up to
# TILLORA_FUZZ_RUNS executions, default 20000, within TILLORA_FUZZ_SECONDS, default 10): it guards
# the targets and their seeds without turning red on a lucky draw. Searching is a longer run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${TILLORA_FUZZ_SECONDS:-10}"
runs="${TILLORA_FUZZ_RUNS:-20000}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target tillora_fuzzers

findings="$PWD/build/fuzz/findings"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"

failed=0
for source in fuzz/*_fuzzer.cpp; do
  name="$(basename "$source" .cpp)"
  corpus="$scratch/$name"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$corpus/"; fi
  log="$scratch/$name.log"
  if TMPDIR="$scratch" "build/fuzz/fuzz/$name" -seed=1 -runs="$runs" -max_total_time="$seconds" -timeout=20 \
      -artifact_prefix="$findings/$name-" "$corpus" >"$log" 2>&1; then
    echo "$name: $(grep -E '^Done ' "$log" | tail -1)"
  else
    echo "$name: FAILED"
    tail -n 40 "$log"
    failed=1
  fi
done
exit "$failed"
