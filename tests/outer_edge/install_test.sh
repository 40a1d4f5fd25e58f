#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds the C example against the
# installed package twice, with CMake's find_package and with pkg-config, and runs both
# on a bench made by the installed wqxtool.
# usage: install_test.sh BUILD-DIR EXAMPLE-DIR [EXTRA-FLAGS]
set -euo pipefail
build=$1 example=$2 flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
libdir=$(dirname "$(find "$prefix" -name 'libwqx.so' | head -n1)")
for f in "$prefix/include/wqx/wqx.h" "$prefix/include/wqx/version.h" "$prefix/bin/wqxtool" \
         "$libdir/pkgconfig/wqx.pc" "$libdir/cmake/wqx/wqxConfig.cmake" "$prefix/share/man/man1/wqxtool.1" \
         "$prefix/share/bash-completion/completions/wqxtool" "$prefix/share/doc/wqx/README.md" \
         "$prefix/share/doc/wqx/docs/cli.md"; do
  [ -e "$f" ] || { echo "not installed: ${f#"$prefix"/}"; exit 1; }
done
if [ -e "$prefix/bin/quelbrin" ]; then
  for f in share/man/man1/quelbrin.1 share/applications/quelbrin.desktop share/icons/hicolor/32x32/apps/quelbrin.png \
           share/icons/hicolor/16x16/apps/quelbrin.png; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
  done
fi
# udev never reads a rule below this prefix: the install says where it goes.
grep -q "udev does not read $prefix/lib/udev/rules.d" "$work/install.log" ||
  { echo "no word on where the udev rule goes:"; cat "$work/install.log"; exit 1; }
# The pkg-config file names the prefix installed to, as plain paths.
cflags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags wqx)
[ "${cflags% }" = "-I$prefix/include" ] || { echo "pkg-config --cflags wqx: $cflags"; exit 1; }
[ "$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=libdir wqx)" = "$libdir" ] ||
  { echo "pkg-config libdir: $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --variable=libdir wqx)"; exit 1; }

# The tools link the installed libraries, so that a fix in libwqx reaches them.
for tool in "$prefix/bin/wqxtool" "$prefix/bin/quelbrin"; do
  [ -e "$tool" ] || continue
  needed=$(objdump -p "$tool" | awk '/NEEDED/ {print $2}')
  for lib in libwqx.so.0 libwqxbench.so.0; do
    grep -qx "$lib" <<<"$needed" || { echo "${tool##*/} does not link $lib"; exit 1; }
  done
done

soname=$(objdump -p "$libdir/libwqx.so" | awk '/SONAME/ {print $2}')
[ -e "$libdir/$soname" ] || { echo "no $soname beside libwqx.so"; exit 1; }
[[ $soname =~ ^libwqx\.so\.[0-9]+$ ]] || { echo "unexpected SONAME $soname"; exit 1; }

bench=$work/bench
"$prefix/bin/wqxtool" --bench "$bench" --quiet bench init
"$prefix/bin/wqxtool" --bench "$bench" --quiet bench add --capacity 64M >/dev/null

export LD_LIBRARY_PATH=$libdir ASAN_OPTIONS=detect_leaks=0
cmake -S "$example" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/wqx_example" "$bench" | tee "$work/out1"
grep -q '^D: serial ' "$work/out1"

# shellcheck disable=SC2046,SC2086
cc $flags -o "$work/pc-example" "$example/main.c" $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs wqx)
WQX_BENCH=$bench "$work/pc-example" | tee "$work/out2"
grep -q '^D: serial ' "$work/out2"
grep -q 'bench' "$work/out2"
