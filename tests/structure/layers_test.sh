#!/usr/bin/env bash
# The layers stack shell <- draw <- widgets <- app: a file's own includes name its folder or
# one below it, never one above.
# usage: layers_test.sh SOURCE_DIR
set -eu
cd "$1"
layers=(shell draw widgets app)
failed=0
for ((level = 0; level < ${#layers[@]}; level++)); do
  for ((above = level + 1; above < ${#layers[@]}; above++)); do
    hits=$(grep -n "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"${layers[above]}/" \
      "${layers[level]}"/*.h "${layers[level]}"/*.cpp 2>/dev/null || true)
    if [ -n "$hits" ]; then
      printf 'FAIL: %s includes %s, a layer above it:\n%s\n' "${layers[level]}" "${layers[above]}" "$hits" >&2
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && echo "layers: ok"
