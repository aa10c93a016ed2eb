#!/usr/bin/env bash
# Builds the Debian packages from an optimised tree of their own, has lintian check them, and
# installs them: as root with dpkg -i into the system (only when neither is installed already),
# otherwise by unpacking them with dpkg-deb -x. The installed hopmon runs, its desktop entry and
# metainfo pass their validators, the desktop entry starts it with its report discarded, a
# separate project builds against the installed panelkit, the library's example builds as
# shipped with CMake and with pkg-config and runs on Xvfb, and after a purge none of the
# packages' files is left.
# usage: package_test.sh BUILD_DIR SOURCE_DIR
set -eu
export LC_ALL=C
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/hopmon-package.XXXXXX")
installed=
cleanup() {
  if [ -n "$installed" ]; then
    dpkg --purge hopmon libpanelkit-dev >"$work/cleanup.log" 2>&1 || cat "$work/cleanup.log" >&2
  fi
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/checks.sh"

run_logged package "$source/scripts/package.sh" "$build" "$work/debs" 2
debs=("$work"/debs/hopmon_*.deb "$work"/debs/libpanelkit-dev_*.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || fail "no package $deb"; done
run_logged lintian lintian --fail-on error "${debs[@]}"
grep -E '^[EW]: ' "$work/lintian.log" >&2 || true

# what the program needs comes from what it links; ping is what it would rather probe with
depends=$(dpkg-deb -f "${debs[0]}" Depends)
[[ "$depends" == *libx11-6* && "$depends" == *libc6* ]] || fail "hopmon depends on '$depends'"
recommends=$(dpkg-deb -f "${debs[0]}" Recommends)
[ "$recommends" = iputils-ping ] || fail "hopmon recommends '$recommends'"

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
if [ "$(id -u)" = 0 ] && ! package_installed hopmon && ! package_installed libpanelkit-dev; then
  # two runs at once would remove each other's packages
  exec 9>/tmp/hopmon-package-test.lock
  flock 9
  root=
  # what of the packages' paths (their folders) the system has already
  for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '{print $6}' | sed 's|^\./|/|; s|/$||' |
    while read -r path; do [ ! -e "$path" ] || echo "$path"; done | sort -u >"$work/before"
  installed=yes
  run_logged install dpkg -i "${debs[@]}"
  consumer_args=()
  pkg_config_env=()
else
  echo "not installing into the system (not root, or a hopmon package is installed already):" \
       "unpacking with dpkg-deb -x"
  root=$work/root
  for deb in "${debs[@]}"; do run_logged unpack dpkg-deb -x "$deb" "$root"; done
  consumer_args=(-DCMAKE_PREFIX_PATH="$root/usr")
  # panelkit.pc names /usr; the sysroot puts its paths under the unpacked tree
  pkg_config_env=(PKG_CONFIG_PATH="$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/pkgconfig"
                  PKG_CONFIG_SYSROOT_DIR="$root")
fi

check_version "$root/usr/bin/hopmon"
[ -f "$root/usr/share/man/man1/hopmon.1.gz" ] || fail "no compressed manual page"
for package in hopmon libpanelkit-dev; do
  check_copyright "$root/usr/share/doc/$package/copyright" "$source"
  zcat "$root/usr/share/doc/$package/changelog.gz" | head -n 1 | grep -q '^hopmon (1\.0\.0) ' ||
    fail "the changelog of $package does not begin with this version"
done
check_desktop_files "$root/usr"
check_desktop_launch "$root/usr"
libdir=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
check_consumer "$source" "" "$libdir/cmake/panelkit" "${consumer_args[@]}"
[ -f "$libdir/pkgconfig/panelkit.pc" ] || fail "no panelkit.pc in $libdir/pkgconfig"
[ ! -e "$root/usr/include/panelkit/draw/render_testing.h" ] ||
  fail "the package holds the test-only draw/render_testing.h"
check_example "$root/usr/share/doc/libpanelkit-dev" "" "${pkg_config_env[@]}" -- "${consumer_args[@]}"
# Debian compresses documentation over 4 KiB; the example stays below, so that it builds as shipped
big=$(find "$root/usr/share/doc/hopmon" "$root/usr/share/doc/libpanelkit-dev" -type f -size +4k \
      ! -name '*.gz' ! -name copyright)
[ -z "$big" ] || fail "uncompressed documentation over 4 KiB: $big"

if [ -n "$installed" ]; then
  dpkg -L hopmon libpanelkit-dev | sort -u >"$work/files"
  grep -qx /usr/bin/hopmon "$work/files" || fail "dpkg -L does not list /usr/bin/hopmon"
  run_logged purge dpkg --purge hopmon libpanelkit-dev
  installed=
  left=$(comm -23 "$work/files" "$work/before" |
         while read -r path; do [ ! -e "$path" ] && [ ! -L "$path" ] || echo "$path"; done)
  [ -z "$left" ] || fail "left behind after the purge: $left"
fi
echo "package: ok"
