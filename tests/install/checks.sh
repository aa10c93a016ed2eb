# Checks of an installed hopmon and panelkit, shared by the install test (a prefix of its own)
# and the package test (the packages' files). Sourced; the caller sets `work`, a scratch folder.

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

# the installed program; it must not need the caller's display for this
check_version() {  # binary
  local version
  version=$(env -u DISPLAY "$1" --version) || fail "$1 --version exited $?"
  [ "$version" = "hopmon 1.0.0" ] || fail "$1 --version printed '$version'"
}

# what a menu and a software centre read: the desktop entry names an installed icon that is a
# well-formed SVG document, and the metainfo passes AppStream's checks, with its launchable
# desktop entry found in the same tree. The tree checked holds our files alone: the prefix may
# be /usr, where other packages' metainfo has findings of its own.
check_desktop_files() {  # prefix (the folder holding share/)
  local prefix=$1
  local desktop=share/applications/hopmon.desktop
  local icons=share/icons/hicolor/scalable/apps
  local metainfo=share/metainfo/org.panelkit.hopmon.metainfo.xml
  run_logged desktop desktop-file-validate "$prefix/$desktop"
  local icon root
  icon=$(sed -n 's/^Icon=//p' "$prefix/$desktop")
  [ "$icon" = hopmon ] || fail "the desktop entry names the icon '$icon'"
  root=$(xmllint --nonet --xpath 'concat(namespace-uri(/*), " ", local-name(/*))' \
         "$prefix/$icons/$icon.svg") || fail "$icons/$icon.svg is not well-formed XML"
  [ "$root" = "http://www.w3.org/2000/svg svg" ] || fail "$icons/$icon.svg has the root '$root'"
  run_logged metainfo appstreamcli validate --no-net "$prefix/$metainfo"
  local tree=$work/appstream-tree file
  rm -rf "$tree"
  for file in "$desktop" "$icons/$icon.svg" "$metainfo"; do
    mkdir -p "$tree/$(dirname "$file")"
    cp "$prefix/$file" "$tree/$file"
  done
  run_logged appstream-tree appstreamcli validate-tree --no-net "$tree"
}

# the licence in Debian's machine-readable copyright format, its text that of LICENSE
check_copyright() {  # copyright file, source dir
  local file=$1 source=$2
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$file" ||
    fail "$file is not in the machine-readable format"
  grep -qx 'Copyright: 2026 the hopmon authors' "$file" || fail "$file names no copyright holder"
  local text
  text=$(sed -n '/^License: Expat$/,$p' "$file" | tail -n +2 | sed 's/^ //; s/^\.$//')
  [ "$text" = "$(sed -n '/^Permission/,$p' "$source/LICENSE")" ] ||
    fail "$file does not hold the licence text of LICENSE"
}

# a consumer project that knows only where the package is
check_consumer() {  # source dir, compiler or "", expected panelkit_DIR, cmake arguments...
  local source=$1 compiler=$2 want_dir=$3
  shift 3
  local consumer=$work/consumer
  local configure=(cmake -S "$source/tests/install/consumer" -B "$consumer" -DCMAKE_BUILD_TYPE=Debug
                   "$@")
  [ -z "$compiler" ] || configure+=(-DCMAKE_CXX_COMPILER="$compiler")
  run_logged configure "${configure[@]}"
  local found output
  found=$(sed -n 's/^panelkit_DIR:PATH=//p' "$consumer/CMakeCache.txt")
  [ "$found" = "$want_dir" ] || fail "find_package(panelkit) found '$found', not '$want_dir'"
  run_logged build cmake --build "$consumer" -j 2
  output=$("$consumer/consumer") || fail "the consumer exited $?"
  local expected="theme nord: Nord (dark)
usage: consumer [common options] [app options]"
  [ "$output" = "$expected" ] || fail "the consumer printed '$output'"
}
