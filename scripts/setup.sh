#!/usr/bin/env bash
# Installs the Debian packages that the named make targets need, and no others:
#   build    building hopmon (make build, make install)
#   run      running it (make run): ping, and a private Xvfb when there is no DISPLAY
#   test     the tests (make test, make tsan), the package test among them
#   bench    the benchmarks (make bench), which use the test support
#   fuzz     the libFuzzer targets (make fuzz, make fuzz-ci)
#   package  the Debian packages (make package)
# As root it runs apt-get; otherwise it prints the exact command, with sudo where there is one,
# and fails.
# usage: setup.sh TARGET...
set -eu
build=(g++ cmake make libx11-dev)
run=(iputils-ping)
[ -n "${DISPLAY:-}" ] || run+=(xvfb xfonts-base)
package=(dpkg-dev file lintian)
# (xclip is the other program of the paste tests, openbox and awesome are the window managers of
# the full-screen test, gtk-launch of libgtk-3-bin starts the desktop entry as a menu does,
# pkg-config builds the toolkit's example)
test=(libgtest-dev xvfb xfonts-base x11-utils xdotool xclip openbox awesome iputils-ping python3
      pngcheck man-db groff-base desktop-file-utils appstream libxml2-utils pkg-config libgtk-3-bin
      "${package[@]}")
bench=("${test[@]}" libbenchmark-dev zlib1g-dev)
fuzz=(clang-14 libclang-rt-14-dev)

[ $# -gt 0 ] || { echo "usage: setup.sh build|run|test|bench|fuzz|package..." >&2; exit 2; }
wanted=()
for target in "$@"; do
  case $target in
    build|run|test|bench|fuzz|package) ;;
    *) echo "setup.sh: unknown target '$target'" >&2; exit 2 ;;
  esac
  declare -n group=$target
  wanted+=("${group[@]}")
done

missing=()
for p in "${wanted[@]}"; do
  case " ${missing[*]} " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
  if command -v sudo >/dev/null; then
    echo "missing packages; run:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  else
    echo "missing packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  fi
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
