#!/usr/bin/env bash
# The README's picture is what this build draws: scripts/readme_picture.sh runs the binary on the
# example data as it made docs/hopmon.png, and the two files must decode to the same pixels.
# usage: readme_picture_test.sh BINARY SOURCE_DIR
set -eu
binary=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/hopmon-picture.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$source/scripts/readme_picture.sh" "$binary" "$work/now.png" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; echo "FAIL: readme_picture.sh exited $?" >&2; exit 1; }
if ! difference=$(python3 "$source/scripts/readme_png.py" compare "$source/docs/hopmon.png" "$work/now.png"); then
  echo "FAIL: docs/hopmon.png is not what this build draws: $difference" >&2
  echo "make it again with: make readme-picture" >&2
  exit 1
fi
echo "readme picture: ok"
