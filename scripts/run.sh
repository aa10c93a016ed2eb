#!/usr/bin/env bash
# Starts hopmon on the user's display; without one, on a private Xvfb that writes a screenshot.
set -eu
binary=$1
shift
if [ -n "${DISPLAY:-}" ]; then
  exec "$binary" "$@"
fi
picture=${HOPMON_PICTURE:-$PWD/hopmon.png}
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 3<>"$fifo"
rm -f "$fifo"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
read -r -t 20 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
echo "no DISPLAY: running hopmon on a private Xvfb (:$number)"
DISPLAY=:$number "$binary" --theme nord --screenshot "$picture" "$@"
echo "the window's picture is in $picture"
