#!/bin/sh
# bench_both_sides.sh LINUX_TOOL WINDOWS_TOOL: the same commands on a bench, once by the
# Linux tool and once by the Windows tool under wine, export the same bytes; and a bench
# made on one side is used by the other. Exit 77 (skipped) without the Linux tool.
# WINEPREFIX names the prefix of the running wine session.
set -eu
linux_tool=$1 windows_tool=$2
[ -x "$linux_tool" ] || { echo "no Linux tool at $linux_tool: build the asan preset first"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WQX_CLOCK=virtual WQX_DEFAULT_PASSWORD=x0x0 WINEDEBUG=-all

linux() { "$linux_tool" "$@"; }
# Paths reach the Windows tool as wine names them (Z: is the build machine's root).
windows() { wine "$windows_tool" "$@"; }
path_for() { if [ "$1" = windows ]; then winepath -w "$2"; else printf '%s\n' "$2"; fi; }

# A small ISO 9660-like image and a file for the hidden file system, both made here.
head -c 1048576 /dev/urandom > "$work/image.iso"
printf 'CD001' | dd of="$work/image.iso" bs=1 seek=32769 conv=notrunc 2>/dev/null
head -c 70000 /dev/urandom > "$work/data.bin"

# sequence SIDE BENCH OUT: the commands on a new bench, the units exported into OUT (the
# CD-ROM unit spans the rest of the 32 GB: the bench exports it sparse).
sequence() {
  side=$1 b=$(path_for "$1" "$2") out=$3
  iso=$(path_for "$side" "$work/image.iso") data=$(path_for "$side" "$work/data.bin")
  mkdir -p "$out"
  $side --bench "$b" bench init
  $side --bench "$b" bench add --model 4190qt --capacity 32G --serial CROSS0001
  $side --bench "$b" partition D --mode 4 --public 64 --security 64 --cdrom 8 --hidden 12
  $side --bench "$b" bench replug D
  printf 'x0x0\ncross1\n' | $side --bench "$b" passwd E --password-stdin --hint both
  printf 'cross1\n' | $side --bench "$b" login E --password-stdin
  $side --bench "$b" iso D "$iso"
  $side --bench "$b" fs format E
  $side --bench "$b" fs put E "$data" --name DATA.BIN
  $side --bench "$b" fs get E DATA.BIN "$(path_for "$side" "$out/data.bin")"
  cmp "$work/data.bin" "$out/data.bin"
  for unit in D E; do $side --bench "$b" bench export $unit "$(path_for "$side" "$out/$unit.img")"; done
}

sequence linux "$work/linux-bench" "$work/linux"
sequence windows "$work/windows-bench" "$work/windows"
# The disk unit whole; the CD-ROM unit (32 GB, sparse, zeros past the image) by its size
# and its first 4 MiB, which hold the image.
cmp "$work/linux/E.img" "$work/windows/E.img"
[ "$(stat -c %s "$work/linux/D.img")" = "$(stat -c %s "$work/windows/D.img")" ]
cmp -n 4194304 "$work/linux/D.img" "$work/windows/D.img"
echo "the exported units are the same bytes"

# Each side opens the other's bench: its devices, and a unit's bytes as exported before.
linux --bench "$work/windows-bench" bench export E "$work/windows-bench-by-linux.img"
cmp "$work/linux/E.img" "$work/windows-bench-by-linux.img"
windows --bench "$(winepath -w "$work/linux-bench")" bench export E "$(winepath -w "$work/linux-bench-by-windows.img")"
cmp "$work/linux/E.img" "$work/linux-bench-by-windows.img"
echo "a bench made on either side opens on the other"
