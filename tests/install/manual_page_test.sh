#!/bin/sh
# The manual page formats without a single warning, fits an 80-column console
# and names the version of the program it comes with.
#   manual_page_test.sh PAGE PROGRAM
set -eu
page=$1
program=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! command -v groff >/dev/null; then
  echo "SKIP: groff is not installed (apt-get install groff-base)"
  exit 77
fi

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed"
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  fail "groff -ww -z -man warns about the page"
fi

# Examples that run past the console's edge are cut off or wrapped for the sysop.
wide=$(groff -man -Tascii -rLL=80n -P-cbou "$page" 2>/dev/null | awk 'length($0) > 80')
if [ -n "$wide" ]; then
  printf '%s\n' "$wide"
  fail "lines wider than 80 columns"
fi

# The title line's footer names the program's version, as --version prints it.
version=$("$program" --version </dev/null)
case "$version" in
  "Noticor "*) ;;
  *) fail "noticor --version printed '$version'" ;;
esac
grep -q "^\.TH NOTICOR 1 \"[^\"]*\" \"$version\"" "$page" || fail "the page's .TH line does not name \"$version\""

[ $failed -eq 0 ] && echo "manual page: no warnings, fits 80 columns, names $version"
exit $failed
