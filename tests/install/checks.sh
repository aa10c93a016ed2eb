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

# a private Xvfb for the example, on the display number it picks itself; stop_display ends it
display=
xvfb_pid=
start_display() {
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local tries
  for tries in $(seq 100); do
    [ ! -s "$work/display" ] || break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb named no display"
  display=:$(cat "$work/display")
}
stop_display() {
  [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; }
  xvfb_pid=
}

# The example runs until its button is clicked: the click must end it, with the button's line
run_example() {  # binary
  local binary=$1 pid window status=0
  DISPLAY=$display "$binary" --quit-after=120 >"$work/example.out" 2>&1 &
  pid=$!
  window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible \
           --name '^panelkit hello$') ||
    { kill "$pid" 2>/dev/null; cat "$work/example.out" >&2; fail "$binary showed no window"; }
  # the button: 100x36 at (20, 64) of the 320x120 window
  DISPLAY=$display xdotool mousemove --window "$window" 60 85 click 1
  local tries
  for tries in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "$binary did not end on its button"; }
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/example.out" >&2; fail "$binary exited $status"; }
  [ "$(cat "$work/example.out")" = "hello: the button was pressed" ] ||
    fail "$binary printed '$(cat "$work/example.out")'"
}

# The example of libpanelkit-dev's documentation, copied as a developer would and built as
# shipped, with CMake (find_package) and with its Makefile (pkg-config), each build run on Xvfb.
# usage: check_example DOCS COMPILER|"" [NAME=VALUE... for pkg-config] -- [CMAKE_ARGUMENT...]
check_example() {
  local docs=$1 compiler=$2
  shift 2
  local pkg_env=()
  while [ "$1" != -- ]; do pkg_env+=("$1"); shift; done
  shift
  [ -f "$docs/README" ] || fail "no README in $docs"
  grep -q 'pkg-config --cflags panelkit' "$docs/README" ||
    fail "$docs/README has no pkg-config line"
  grep -q 'find_package(panelkit' "$docs/README" || fail "$docs/README has no find_package line"
  cp -r "$docs/examples" "$work/with-cmake"
  cp -r "$docs/examples" "$work/with-pkg-config"
  local configure=(cmake -S "$work/with-cmake" -B "$work/with-cmake/build" "$@")
  [ -z "$compiler" ] || configure+=(-DCMAKE_CXX_COMPILER="$compiler")
  run_logged example-configure "${configure[@]}"
  run_logged example-cmake cmake --build "$work/with-cmake/build"
  local make=(make -C "$work/with-pkg-config")
  [ -z "$compiler" ] || make+=(CXX="$compiler")
  run_logged example-make env "${pkg_env[@]}" "${make[@]}"
  start_display
  run_example "$work/with-cmake/build/hello"
  run_example "$work/with-pkg-config/hello"
  stop_display
}

# Started as a menu starts it, by gtk-launch through the desktop entry's Exec line, hopmon runs
# its rounds and its console report goes nowhere: nothing lands on the launcher's standard
# output, which a desktop session keeps in its log.
check_desktop_launch() {  # prefix (the folder holding bin/ and share/)
  local prefix=$1 launch=$work/launch
  mkdir -p "$launch/bin" "$launch/home"
  # a ping that answers at once and counts its calls
  cat >"$launch/bin/ping" <<PING
#!/bin/sh
echo >>"$launch/pings"
echo "64 bytes from \$5: icmp_seq=1 ttl=64 time=0.042 ms"
PING
  chmod +x "$launch/bin/ping"
  : >"$launch/pings"
  start_display
  # the desktop entry of the prefix, not one of the user's or the system's
  run_logged gtk-launch env HOME="$launch/home" XDG_DATA_HOME="$launch/home" \
    XDG_DATA_DIRS="$prefix/share" PATH="$launch/bin:$prefix/bin:$PATH" DISPLAY="$display" \
    sh -c 'exec gtk-launch hopmon >"$1"' sh "$launch/out"
  local pid
  pid=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --classname '^hopmon$' \
        getwindowpid %1) || fail "gtk-launch hopmon showed no window"
  # by the third round's probe, the first two rounds have been reported
  local tries
  for tries in $(seq 300); do
    [ "$(wc -l <"$launch/pings")" -lt 3 ] || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  [ "$(wc -l <"$launch/pings")" -ge 3 ] || fail "hopmon did not probe three rounds"
  [ ! -s "$launch/out" ] ||
    fail "the report reached the launcher's standard output: $(head -n 3 "$launch/out")"
  stop_display
}
