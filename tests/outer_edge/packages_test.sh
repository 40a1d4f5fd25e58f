#!/usr/bin/env bash
# Builds the Debian packages from the source tree and checks that each one carries its
# part: the shared library, the development files, the tool, the console; that they
# would install together, and that lintian finds no error in them.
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
expect libwqx0 '/usr/lib/[^/]+/libwqx\.so\.0$' '/usr/lib/[^/]+/libwqxbench\.so\.0$'
expect libwqx-dev '/usr/include/wqx/wqx\.h$' '/usr/include/wqx/version\.h$' '/libwqx\.so$' \
  '/cmake/wqx/wqxConfig\.cmake$' '/pkgconfig/wqx\.pc$'
expect wqx-tools '/usr/bin/wqxtool$' 'man1/wqxtool\.1' '/completions/wqxtool$' '/udev/rules\.d/70-wqx\.rules$' \
  '/usr/share/doc/wqx-tools/README\.md$' '/usr/share/doc/wqx-tools/docs/cli\.md$'
expect quelbrin '/usr/bin/quelbrin$' 'man1/quelbrin\.1' '/applications/quelbrin\.desktop$' \
  '/icons/hicolor/32x32/apps/quelbrin\.png$'
dpkg-deb -f "$out"/libwqx-dev_*.deb Depends | grep -q 'libwqx0 (= '
dpkg-deb -f "$out"/quelbrin_*.deb Recommends | grep -q 'wqx-tools' || { echo "quelbrin does not recommend wqx-tools"; exit 1; }
dpkg-deb -I "$out"/libwqx0_*.deb symbols >/dev/null || { echo "libwqx0 has no symbols file"; exit 1; }
dpkg-deb -I "$out"/wqx-tools_*.deb postinst | grep -q 'udevadm control --reload-rules' ||
  { echo "wqx-tools does not reload the udev rules"; exit 1; }

# The tools link the library's package, so that a fix in libwqx0 reaches them.
for package in wqx-tools:usr/bin/wqxtool quelbrin:usr/bin/quelbrin; do
  dpkg-deb -x "$out/${package%%:*}"_*.deb "$out/root"
  needed=$(objdump -p "$out/root/${package#*:}" | awk '/NEEDED/ {print $2}')
  for lib in libwqx.so.0 libwqxbench.so.0; do
    grep -qx "$lib" <<<"$needed" || { echo "${package#*:} does not link $lib"; exit 1; }
  done
done
dpkg-deb -f "$out"/wqx-tools_*.deb Depends | grep -q 'libwqx0' || { echo "wqx-tools does not depend on libwqx0"; exit 1; }

debs=("$out"/libwqx0_*.deb "$out"/libwqx-dev_*.deb "$out"/wqx-tools_*.deb "$out"/quelbrin_*.deb)
apt-get install --simulate "${debs[@]}" >"$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }
if command -v lintian >/dev/null; then
  lintian --fail-on error "${debs[@]}" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log"; exit 1; }
fi
echo "packages: $(cd "$out" && ls ./*.deb | grep -v dbgsym | tr '\n' ' ')"
