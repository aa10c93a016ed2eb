#!/usr/bin/env bash
# The manual page must format without a single warning, both as man shows it and under
# groff's full set of warnings.
# usage: manpage_test.sh PAGE
set -eu
page=$1
[ -f "$page" ] || { echo "FAIL: no manual page $page" >&2; exit 1; }
man_warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
groff_warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$man_warnings$groff_warnings" ]; then
  printf 'FAIL: %s does not format cleanly:\n%s\n%s\n' "$page" "$man_warnings" "$groff_warnings" >&2
  exit 1
fi
echo "manpage: ok"
