#!/bin/sh
# `make install` staged under DESTDIR: exactly the program, the manual page and
# the sample board land under the prefix, nothing beside it, and the sample
# that was installed is a board the nightly run can work on.
#   install_files_test.sh BUILD-DIR SOURCE-DIR
set -eu
build=$1
source=$2
prefix=/opt/noticor

work=$(mktemp -d "${TMPDIR:-/tmp}/noticor-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! make -s -C "$source" install BUILD="$build" PREFIX="$prefix" DESTDIR="$stage" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: make install"
  exit 1
fi

# Directories come with the files; the list names files and links only.
(cd "$stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
LC_ALL=C sort >"$work/expected" <<LIST
${prefix#/}/bin/noticor
${prefix#/}/share/man/man1/noticor.1.gz
${prefix#/}/share/noticor/examples/noticor.cfg
${prefix#/}/share/noticor/examples/news/general/GENERAL.000
${prefix#/}/share/noticor/examples/news/general/GENERAL.001
${prefix#/}/share/noticor/examples/news/general/GENERAL.002
${prefix#/}/share/noticor/examples/news/general/GENERAL.003
${prefix#/}/share/noticor/examples/news/general/GENERALG.000
${prefix#/}/share/noticor/examples/news/general/GENERALG.001
${prefix#/}/share/noticor/examples/news/general/GENERALG.002
${prefix#/}/share/noticor/examples/news/general/GENERALG.003
${prefix#/}/share/noticor/examples/news/sysop/SYSOP.001
${prefix#/}/share/noticor/examples/news/sysop/SYSOPG.001
${prefix#/}/share/noticor/examples/systemd/noticor-daily.service
${prefix#/}/share/noticor/examples/systemd/noticor-daily.timer
LIST
if ! diff -u "$work/expected" "$work/installed"; then
  fail "the installed files differ from the expected list (- expected, + installed)"
fi

root=$stage$prefix
[ -x "$root/bin/noticor" ] || fail "bin/noticor is not executable"
# The page is the source's page, compressed.
if ! gzip -dc "$root/share/man/man1/noticor.1.gz" | cmp -s - "$source/man/noticor.1"; then
  fail "share/man/man1/noticor.1.gz is not man/noticor.1 compressed"
fi
for file in noticor.cfg systemd/noticor-daily.service systemd/noticor-daily.timer; do
  cmp -s "$root/share/noticor/examples/$file" "$source/examples/$file" || fail "examples/$file differs from the source"
done

# The installed program and sample together: a sysop's copy of the sample is a
# board whose nightly run succeeds and builds every conference's NEWS files.
cp -R "$root/share/noticor/examples" "$work/board"
if (cd "$work/board" && "$root/bin/noticor" /DAILY:noticor.cfg </dev/null >"$work/daily.log" 2>&1); then
  for news in general/NEWS general/NEWSG sysop/NEWS sysop/NEWSG; do
    [ -s "$work/board/news/$news" ] || fail "the nightly run on the installed sample built no news/$news"
  done
else
  cat "$work/daily.log"
  fail "the nightly run on the installed sample failed"
fi

[ $failed -eq 0 ] && echo "staged install: $(wc -l <"$work/installed") files under $prefix, as expected"
exit $failed
