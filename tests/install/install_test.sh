#!/usr/bin/env bash
# Installs a built tree into a fresh prefix and checks that the result is usable: every file is
# in its place, the installed hopmon runs, the manual page covers what --help offers, the desktop
# entry, icon and AppStream metainfo pass their validators, and a separate project finds the
# panelkit package, compiles its headers and links it.
# usage: install_test.sh BUILD_DIR SOURCE_DIR [CXX_COMPILER]
set -eu
shopt -s nullglob

build=$1
source=$2
compiler=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/hopmon-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# LeakSanitizer cannot run under every tracer; a sanitized build still reports memory errors
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
run_logged() {  # name, command...: keeps quiet unless the command fails
  local log=$work/$1.log
  shift
  local status=0
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$log" >&2; fail "$* (exit $status)"; }
}

# install
run_logged install cmake --install "$build" --prefix "$prefix"
desktop=share/applications/hopmon.desktop
icons=share/icons/hicolor/scalable/apps
metainfo=share/metainfo/org.panelkit.hopmon.metainfo.xml
for file in bin/hopmon share/man/man1/hopmon.1 $desktop $icons/hopmon.svg $metainfo \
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
  [ -f "$prefix/include/panelkit/$relative" ] || fail "missing include/panelkit/$relative"
done
[ ! -e "$prefix/include/panelkit/app" ] || fail "application headers were installed"

# the installed program; it must not need the caller's display for this
version=$(env -u DISPLAY "$prefix/bin/hopmon" --version) || fail "hopmon --version exited $?"
[ "$version" = "hopmon 1.0.0" ] || fail "hopmon --version printed '$version'"

# the manual page names every option and variable of the usage text
usage=$(env -u DISPLAY "$prefix/bin/hopmon" --help) || fail "hopmon --help exited $?"
page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/hopmon.1" 2>/dev/null | col -b)
words=$(grep -oE -- '--[a-z-]+|PANELKIT_[A-Z_]+' <<<"$usage" | sort -u)
[ -n "$words" ] || fail "hopmon --help names no option"
for word in $words; do
  grep -qF -- "$word" <<<"$page" || fail "the manual page does not mention $word"
done

# what a menu and a software centre read: the desktop entry names an installed icon that is a
# well-formed SVG document, and the metainfo passes AppStream's checks, with its launchable
# desktop entry found in the same tree
run_logged desktop desktop-file-validate "$prefix/$desktop"
icon=$(sed -n 's/^Icon=//p' "$prefix/$desktop")
[ "$icon" = hopmon ] || fail "the desktop entry names the icon '$icon'"
root=$(xmllint --nonet --xpath 'concat(namespace-uri(/*), " ", local-name(/*))' \
       "$prefix/$icons/$icon.svg") || fail "$icons/$icon.svg is not well-formed XML"
[ "$root" = "http://www.w3.org/2000/svg svg" ] || fail "$icons/$icon.svg has the root '$root'"
run_logged metainfo appstreamcli validate --no-net "$prefix/$metainfo"
run_logged appstream-tree appstreamcli validate-tree --no-net "$prefix"

# a consumer project that knows only the prefix
consumer=$work/consumer
configure=(cmake -S "$source/tests/install/consumer" -B "$consumer" -DCMAKE_BUILD_TYPE=Debug
           -DCMAKE_PREFIX_PATH="$prefix")
[ -z "$compiler" ] || configure+=(-DCMAKE_CXX_COMPILER="$compiler")
run_logged configure "${configure[@]}"
found=$(sed -n 's/^panelkit_DIR:PATH=//p' "$consumer/CMakeCache.txt")
[ "$found" = "$prefix/lib/cmake/panelkit" ] || fail "find_package(panelkit) found '$found'"
run_logged build cmake --build "$consumer" -j 2
output=$("$consumer/consumer") || fail "the consumer exited $?"
expected="theme nord: Nord (dark)
usage: consumer [common options] [app options]"
[ "$output" = "$expected" ] || fail "the consumer printed '$output'"
echo "install: ok ($prefix)"
