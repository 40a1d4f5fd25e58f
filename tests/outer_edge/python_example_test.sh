#!/usr/bin/env bash
# The Python example on a fresh bench, told of it only by WQX_BENCH, twice: the second
# run starts from what the first left. Then wqxtool reads back what the example did.
# usage: python_example_test.sh WQXTOOL LIBWQX EXAMPLE [SANITIZER-RUNTIME]
set -euo pipefail
tool=$1 lib=$2 example=$3 runtime=${4:-}
bench=$(mktemp -d)
trap 'rm -rf "$bench"' EXIT

"$tool" --bench "$bench" --quiet bench init
"$tool" --bench "$bench" --quiet bench add --model 4190 --capacity 64M >/dev/null

env=(WQX_BENCH="$bench")
[ -n "$runtime" ] && env+=(LD_PRELOAD="$runtime" ASAN_OPTIONS=detect_leaks=0)
env "${env[@]}" python3 "$example" "$lib"
env "${env[@]}" python3 "$example" "$lib" >"$bench.second" || { cat "$bench.second"; echo "the second run failed"; exit 1; }
rm -f "$bench.second"

# The library's work is on the device: the password is set and the layout is mode 1.
"$tool" --bench "$bench" --json info D | grep -q '"password_set": *true'
"$tool" --bench "$bench" --json mode D | grep -q '"mode": *1'
echo "the example's changes are on the bench"
