#!/usr/bin/env bash
# Builds the Debian packages hopmon and libpanelkit-dev: an optimised tree of their own,
# configured for /usr with Debian's build flags (hardening included), then cpack's DEB generator.
# usage: package.sh BUILD_DIR OUT_DIR [JOBS]; the .deb files end up in OUT_DIR.
set -eu
build=$1
out=$2
jobs=${3:-$(nproc)}
source=$(cd "$(dirname "$0")/.." && pwd)
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# no -g: the packages carry no debugging symbols, and there is no -dbgsym package for them
cxxflags=$(dpkg-buildflags --get CPPFLAGS; dpkg-buildflags --get CXXFLAGS)
cxxflags=$(sed 's/\(^\| \)-g\( \|$\)/ /g' <<<"${cxxflags//$'\n'/ }")
# nor the compiler's name in a .comment section of every object
cxxflags+=" -fno-ident"
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DHOPMON_TESTS=OFF -DHOPMON_BENCH=OFF \
      "-DCMAKE_CXX_FLAGS=$cxxflags" \
      "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs"
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
mkdir -p "$out"
rm -f "$out"/hopmon_*.deb "$out"/libpanelkit-dev_*.deb
mv "$build"/cpack/*.deb "$out"/
ls "$out"/*.deb
