#!/usr/bin/env bash
# Makes docs/hopmon.png: hopmon's own --screenshot of the example data on a private Xvfb, with
# the pointer over the graph, re-encoded with zlib compression so that the file stays small.
# The test readme_picture compares its pixels with what this script makes from the current build;
# `make readme-picture` makes it again.
# usage: readme_picture.sh [BINARY [OUT]]
set -eu
binary=${1:-build/release/hopmon}
out=${2:-docs/hopmon.png}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\necho "64 bytes from $5: icmp_seq=1 ttl=64 time=0.042 ms"\n' > "$work/bin/ping"
chmod +x "$work/bin/ping"
exec 3<> <(:)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 number <&3
export DISPLAY=:$number

# the screenshot is taken two seconds after the start; a run whose click on "Show example data"
# came later than that is taken again
for attempt in 1 2 3; do
  PATH="$work/bin:$PATH" "$binary" --theme nord --quiet --screenshot "$work/raw.png" >"$work/out" &
  app=$!
  window=$(xdotool search --sync --name 'hopmon - tool_frames' | head -n 1)
  xdotool mousemove --window "$window" 675 562 click 1 mousemove --window "$window" 520 150
  wait $app
  grep -q '^example: ok' "$work/out" && break
  [ "$attempt" -lt 3 ] || { echo "the example data came too late for the screenshot" >&2; exit 1; }
done
python3 "$here/readme_png.py" recompress "$work/raw.png" "$out"
echo "wrote $out"
