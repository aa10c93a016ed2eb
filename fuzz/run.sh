#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR for SECONDS each, on a fresh copy of its seed
# corpus under BUILD_DIR/run/<target>. Fails when any target reports a crash, a leak, a hang
# (10 s for one input) or a sanitizer error; the input that did it is kept in
# BUILD_DIR/run/<target>/artifacts.
#   fuzz/run.sh BUILD_DIR [SECONDS]
set -u
build=$1
seconds=${2:-60}
seeds_root="$(cd "$(dirname "$0")" && pwd)/corpus"
failed=()
for seeds in "$seeds_root"/*/; do
  name=$(basename "$seeds")
  binary="$build/${name}_fuzz"
  work="$build/run/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$seeds"* "$work/corpus/"
  if [ ! -x "$binary" ]; then
    echo "== $name: $binary is missing"
    failed+=("$name")
    continue
  fi
  echo "== $name: ${seconds}s"
  if "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1; then
    grep -E 'DONE' "$work/log"
  else
    tail -n 60 "$work/log"
    echo "== $name FAILED; input kept in $work/artifacts"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
echo "all fuzz targets ran ${seconds}s without a finding"
