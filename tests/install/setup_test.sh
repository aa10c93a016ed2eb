#!/usr/bin/env bash
# scripts/setup.sh asks for what the named targets need and nothing else, prints its apt-get
# line with sudo only where sudo exists, and as root installs exactly what is missing. It runs
# on a PATH of its own: a fake dpkg-query that knows which packages are missing, a fake id for
# the user, a fake apt-get that records its arguments, and sudo or none.
# usage: setup_test.sh SOURCE_DIR
set -eu
setup=$1/scripts/setup.sh
bash=$(command -v bash)
work=$(mktemp -d "${TMPDIR:-/tmp}/hopmon-setup.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

mkdir "$work/bin"
ln -s "$(command -v grep)" "$work/bin/grep"
cat >"$work/bin/dpkg-query" <<FAKE
#!$bash
# dpkg-query -W -f=FORMAT PACKAGE
if grep -qx -- "\$3" "$work/missing"; then echo "no packages found matching \$3" >&2; exit 1; fi
printf 'install ok installed'
FAKE
cat >"$work/bin/id" <<FAKE
#!$bash
read -r uid <"$work/uid"
echo "\$uid"
FAKE
cat >"$work/bin/apt-get" <<FAKE
#!$bash
echo "apt-get \$*" >>"$work/apt.log"
FAKE
printf '#!%s\nexit 0\n' "$bash" >"$work/sudo"
chmod +x "$work"/bin/* "$work/sudo"

# check NAME UID SUDO(yes|no) DISPLAY MISSING TARGETS EXPECTED_STATUS EXPECTED_OUTPUT
check() {
  local name=$1 uid=$2 sudo=$3 display=$4 missing=$5 targets=$6 want_status=$7 want=$8
  tr ' ' '\n' <<<"$missing" >"$work/missing"
  echo "$uid" >"$work/uid"
  rm -f "$work/apt.log" "$work/bin/sudo"
  [ "$sudo" = no ] || cp "$work/sudo" "$work/bin/sudo"
  local status=0 output
  # shellcheck disable=SC2086  # the targets are separate words
  output=$(env -i PATH="$work/bin" DISPLAY="$display" "$bash" "$setup" $targets 2>&1) || status=$?
  [ ! -f "$work/apt.log" ] || output+=$'\n'$(cat "$work/apt.log")
  if [ "$status" != "$want_status" ] || [ "$output" != "$want" ]; then
    printf 'FAIL: %s\n  status %s, want %s\n  output:\n%s\n  want:\n%s\n' \
           "$name" "$status" "$want_status" "$output" "$want" >&2
    failures=$((failures + 1))
  fi
}

ask_sudo=$'missing packages; run:\n  sudo apt-get update && sudo apt-get install -y'
ask_root=$'missing packages; run as root:\n  apt-get update && apt-get install -y'
check "nothing missing" 1000 yes :0 "" "build run" 0 ""
check "a user with sudo" 1000 yes :0 "libx11-dev" "build run" 1 "$ask_sudo libx11-dev"
check "a user without sudo" 1000 no :0 "libx11-dev" "build run" 1 "$ask_root libx11-dev"
check "running does not ask for the test libraries" 1000 yes :0 \
      "libgtest-dev xdotool clang-14 libbenchmark-dev lintian" "build run" 0 ""
check "running without a display asks for Xvfb" 1000 yes "" "xvfb xdotool" "build run" 1 \
      "$ask_sudo xvfb"
check "testing asks for the test tools, once each, in order" 1000 no :0 \
      "xvfb cmake libgtest-dev lintian clang-14 libbenchmark-dev" "build test" 1 \
      "$ask_root cmake libgtest-dev xvfb lintian"
check "benchmarks add theirs to the tests'" 1000 yes :0 "libbenchmark-dev xdotool clang-14" \
      "build bench" 1 "$ask_sudo xdotool libbenchmark-dev"
check "fuzzing asks for clang, not for the test libraries" 1000 yes :0 \
      "libgtest-dev clang-14 libclang-rt-14-dev" "build fuzz" 1 "$ask_sudo clang-14 libclang-rt-14-dev"
check "packaging asks for dpkg-dev and lintian" 1000 yes :0 "lintian libgtest-dev dpkg-dev" \
      "build package" 1 "$ask_sudo dpkg-dev lintian"
check "root installs exactly what is missing" 0 no :0 "libx11-dev libgtest-dev" "build run" 0 \
      $'installing: libx11-dev\napt-get update -qq\napt-get install -y -qq libx11-dev'
check "root with nothing missing runs no apt-get" 0 no :0 "" "build test" 0 ""
check "an unknown target" 1000 yes :0 "" "build tests" 2 "setup.sh: unknown target 'tests'"

[ "$failures" -eq 0 ] || exit 1
echo "setup: ok"
