#!/usr/bin/env bash
# Makes docs/hopmon.png: hopmon's own --screenshot of the example data on a private Xvfb,
# re-encoded with zlib compression so that the file stays small.
set -eu
binary=${1:-build/release/hopmon}
out=${2:-docs/hopmon.png}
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
PATH="$work/bin:$PATH" "$binary" --theme nord --quiet --screenshot "$work/raw.png" &
app=$!
window=$(xdotool search --sync --name 'hopmon - tool_frames' | head -n 1)
xdotool mousemove --window "$window" 675 562 click 1 mousemove --window "$window" 520 150
wait $app
python3 - "$work/raw.png" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, chunks = 8, []
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    chunks.append((kind, data[pos + 8:pos + 8 + length]))
    pos += 12 + length
ihdr = dict(chunks)[b'IHDR']
raw = zlib.decompress(b''.join(d for k, d in chunks if k == b'IDAT'))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = data[:8] + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
echo "wrote $out"
