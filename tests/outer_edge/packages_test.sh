#!/usr/bin/env bash
# Builds the Debian packages from the source tree and checks that each one carries its
# part: the shared library, the development files, the tool, the console.
# usage: packages_test.sh SOURCE-DIR
set -euo pipefail
src=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$src/scripts/build-packages" "$out" >/dev/null

expect() {  # PACKAGE PATH-PATTERN...
  local deb=("$out/$1"_*.deb) listing
  [ -e "${deb[0]}" ] || { echo "no package $1"; exit 1; }
  listing=$(dpkg-deb -c "${deb[0]}" | awk '{print $6}')
  shift
  for pattern in "$@"; do
    grep -Eq "$pattern" <<<"$listing" || { echo "${deb[0]##*/} lacks $pattern"; exit 1; }
  done
}
expect libwqx0 '/usr/lib/[^/]+/libwqx\.so\.0$'
expect libwqx-dev '/usr/include/wqx/wqx\.h$' '/usr/include/wqx/version\.h$' '/libwqx\.so$' \
  '/cmake/wqx/wqxConfig\.cmake$' '/pkgconfig/wqx\.pc$'
expect wqx-tools '/usr/bin/wqxtool$' 'man1/wqxtool\.1' '/completions/wqxtool$'
expect quelbrin '/usr/bin/quelbrin$'
dpkg-deb -f "$out"/libwqx-dev_*.deb Depends | grep -q 'libwqx0 (= '
echo "packages: $(cd "$out" && ls ./*.deb | grep -v dbgsym | tr '\n' ' ')"
