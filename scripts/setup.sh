#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing hopmon need.
# As root it runs apt-get; otherwise it prints the exact command and fails.
set -eu
packages=(g++ cmake make libx11-dev libgtest-dev libbenchmark-dev
          xvfb xfonts-base x11-utils xdotool openbox iputils-ping pngcheck man-db groff-base
          desktop-file-utils appstream libxml2-utils clang-14 libclang-rt-14-dev zlib1g-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
