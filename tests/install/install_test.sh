#!/usr/bin/env bash
# Installs a built tree into a fresh prefix and checks that the result is usable: every file is
# in its place, the installed hopmon runs, the manual page covers what --help offers, the desktop
# entry, icon and AppStream metainfo pass their validators, the desktop entry starts hopmon with
# its report discarded, the copyright file holds the licence, a separate project finds the
# panelkit package, compiles its headers and links it, and the library's example builds as
# shipped with CMake and with pkg-config and runs on Xvfb.
# usage: install_test.sh BUILD_DIR SOURCE_DIR [CXX_COMPILER]
set -eu
shopt -s nullglob

build=$1
source=$2
compiler=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/hopmon-install.XXXXXX")
trap 'stop_display; rm -rf "$work"' EXIT
prefix=$work/prefix
# LeakSanitizer cannot run under every tracer; a sanitized build still reports memory errors
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

source "$(dirname "$0")/checks.sh"

# install
run_logged install cmake --install "$build" --prefix "$prefix"
for file in bin/hopmon share/man/man1/hopmon.1.gz share/applications/hopmon.desktop \
            share/icons/hicolor/scalable/apps/hopmon.svg \
            share/metainfo/org.panelkit.hopmon.metainfo.xml \
            share/doc/hopmon/copyright share/doc/hopmon/changelog.gz \
            share/doc/libpanelkit-dev/copyright share/doc/libpanelkit-dev/changelog.gz \
            share/doc/libpanelkit-dev/README share/doc/libpanelkit-dev/examples/hello.cpp \
            share/doc/libpanelkit-dev/examples/CMakeLists.txt \
            share/doc/libpanelkit-dev/examples/Makefile lib/pkgconfig/panelkit.pc \
            lib/libpanelkit.a lib/cmake/panelkit/panelkitConfig.cmake \
            lib/cmake/panelkit/panelkitConfigVersion.cmake \
            lib/cmake/panelkit/panelkitTargets.cmake; do
  [ -f "$prefix/$file" ] || fail "missing $file"
done
[ -x "$prefix/bin/hopmon" ] || fail "bin/hopmon is not executable"
headers=("$source"/shell/*.h "$source"/draw/*.h "$source"/widgets/*.h)
[ ${#headers[@]} -gt 0 ] || fail "no toolkit headers in $source"
for header in "${headers[@]}"; do
  relative=${header#"$source"/}
  # the renderer's testing hook is the project's own
  if [ "$relative" = draw/render_testing.h ]; then
    [ ! -e "$prefix/include/panelkit/$relative" ] || fail "the test-only $relative was installed"
    continue
  fi
  [ -f "$prefix/include/panelkit/$relative" ] || fail "missing include/panelkit/$relative"
done
[ ! -e "$prefix/include/panelkit/app" ] || fail "application headers were installed"

check_version "$prefix/bin/hopmon"
check_copyright "$prefix/share/doc/hopmon/copyright" "$source"

# the manual page names every option and variable of the usage text
usage=$(env -u DISPLAY "$prefix/bin/hopmon" --help) || fail "hopmon --help exited $?"
page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/hopmon.1.gz" 2>/dev/null | col -b)
words=$(grep -oE -- '--[a-z-]+|PANELKIT_[A-Z_]+' <<<"$usage" | sort -u)
[ -n "$words" ] || fail "hopmon --help names no option"
for word in $words; do
  grep -qF -- "$word" <<<"$page" || fail "the manual page does not mention $word"
done

# another package's metainfo in the same prefix, with a finding of its own (releases out of
# order), is not ours to check
mkdir -p "$prefix/share/metainfo"
cat >"$prefix/share/metainfo/org.example.Foreign.metainfo.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<component type="font">
  <id>org.example.Foreign</id>
  <metadata_license>FSFAP</metadata_license>
  <name>Foreign</name>
  <summary>A font of another package</summary>
  <description><p>A font that another package installs, with metadata that draws a warning.</p></description>
  <provides><font>Foreign Sans</font></provides>
  <developer_name>Someone</developer_name>
  <releases><release version="1.0" date="2020-01-01"/><release version="2.0" date="2021-01-01"/></releases>
</component>
EOF
check_desktop_files "$prefix"
check_desktop_launch "$prefix"
check_consumer "$source" "$compiler" "$prefix/lib/cmake/panelkit" -DCMAKE_PREFIX_PATH="$prefix"
check_example "$prefix/share/doc/libpanelkit-dev" "$compiler" \
              PKG_CONFIG_PATH="$prefix/lib/pkgconfig" -- -DCMAKE_PREFIX_PATH="$prefix"
echo "install: ok ($prefix)"
