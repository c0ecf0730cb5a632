#!/bin/sh
# The Debian package: built by CPack from this build tree, it depends on just
# the packages of the libraries the program links, installs (dpkg -i), runs,
# and removes cleanly (dpkg -r). Installing needs root; CI runs as root.
#   debian_package_test.sh BUILD-DIR
set -eu
build=$1

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root (CI runs the test as root)"
for tool in cpack dpkg dpkg-deb dpkg-query dpkg-shlibdeps objdump ldd; do
  command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install dpkg-dev binutils)"
done
# A sysop's own noticor stays as it is.
if dpkg-query -W -f='${db:Status-Status}' noticor 2>/dev/null | grep -qx installed; then
  skip "a noticor package is installed on this machine already; it is left alone"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/noticor-package.XXXXXX")
installed=0
cleanup() {
  [ $installed -eq 1 ] && dpkg -r noticor >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
set -- "$work"/noticor_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { ls -l "$work"; echo "FAIL: cpack made no single noticor_*.deb"; exit 1; }
deb=$1
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb"), $(wc -c <"$deb") bytes"

# Depends must be exactly the packages that own the libraries the program
# names as NEEDED: no test or benchmark library, none missing.
objdump -p "$build/noticor" | awk '$1 == "NEEDED" { print $2 }' >"$work/needed"
: >"$work/owners"
while read -r library; do
  path=$(ldd "$build/noticor" | awk -v lib="$library" '$1 == lib && $2 == "=>" { print $3 }')
  [ -n "$path" ] || { fail "ldd does not resolve $library"; continue; }
  owner=""
  for candidate in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1)
    if [ -n "$owner" ]; then break; fi
  done
  [ -n "$owner" ] || { fail "no package owns $path"; continue; }
  echo "$owner" >>"$work/owners"
done <"$work/needed"
LC_ALL=C sort -u "$work/owners" -o "$work/owners"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g' | grep -v '^$' | LC_ALL=C sort -u >"$work/depends"
if [ ! -s "$work/depends" ] || ! diff -u "$work/owners" "$work/depends"; then
  fail "Depends ($(dpkg-deb -f "$deb" Depends)) is not the packages of the linked libraries (- owners, + Depends)"
fi

if ! dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1; then
  cat "$work/dpkg-i.log"
  echo "FAIL: dpkg -i"
  exit 1
fi
installed=1
dpkg-query -W -f='${db:Status-Status}' noticor | grep -qx installed || fail "dpkg does not list noticor as installed"
for file in /usr/bin/noticor /usr/share/man/man1/noticor.1.gz /usr/share/noticor/examples/noticor.cfg \
            /usr/share/noticor/examples/systemd/noticor-daily.service \
            /usr/share/noticor/examples/systemd/noticor-daily.timer; do
  [ -f "$file" ] || fail "the package did not install $file"
done
shown=$(/usr/bin/noticor --version </dev/null) || fail "noticor --version failed"
[ "$shown" = "Noticor $version" ] || fail "noticor --version printed '$shown', the package is $version"
if command -v man >/dev/null; then
  [ "$(man -w noticor 2>/dev/null)" = /usr/share/man/man1/noticor.1.gz ] || fail "man does not find noticor(1)"
fi
# With the program and its page where the units expect them, the units are sound.
if command -v systemd-analyze >/dev/null; then
  if ! systemd-analyze verify /usr/share/noticor/examples/systemd/noticor-daily.service \
                              /usr/share/noticor/examples/systemd/noticor-daily.timer >"$work/verify.log" 2>&1; then
    cat "$work/verify.log"
    fail "systemd-analyze verify rejects the units"
  fi
else
  echo "note: systemd-analyze is not installed; the units were not verified"
fi

# The package's files, as dpkg recorded them, are gone after the removal.
dpkg-query -L noticor >"$work/files"
if ! dpkg -r noticor >"$work/dpkg-r.log" 2>&1; then
  cat "$work/dpkg-r.log"
  echo "FAIL: dpkg -r"
  exit 1
fi
installed=0
dpkg-query -W -f='${db:Status-Status}' noticor 2>/dev/null | grep -qx installed && fail "noticor is still installed after dpkg -r"
while read -r path; do
  # Directories such as /usr/bin stay: other packages own them too.
  if [ -d "$path" ] && [ ! -L "$path" ]; then continue; fi
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after dpkg -r"; fi
done <"$work/files"
[ -e /usr/share/noticor ] && fail "/usr/share/noticor is left after dpkg -r"

[ $failed -eq 0 ] && echo "package $version: Depends $(dpkg-deb -f "$deb" Depends); installed, ran and removed cleanly"
exit $failed
