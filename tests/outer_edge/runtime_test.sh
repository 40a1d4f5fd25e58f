#!/usr/bin/env bash
# Checks where the built objects find the C++ runtime. libwqxbench's interface is C++
# (strings, paths and exceptions pass between it and the front ends), so it must use the
# runtime of the program that loads it, never a copy of its own: its allocations, throws
# and unwinding are references that the program's runtime resolves. Where the runtime is
# linked in (WQX_STATIC_RUNTIME), neither wqxtool nor libwqx loads libstdc++.so.
# usage: runtime_test.sh NM TOOL LIBWQX LIBWQXBENCH STATIC-RUNTIME(ON|OFF)
set -euo pipefail
nm=$1 tool=$2 libwqx=$3 libwqxbench=$4 static_runtime=$5
status=0

needed() { objdump -p "$1" | awk '/NEEDED/ {print $2}'; }

undefined=$("$nm" -D --undefined-only "$libwqxbench" | awk '{sub(/@.*/, "", $NF); print $NF}')
for name in _Znwm __cxa_throw __gxx_personality_v0; do
  grep -qx "$name" <<<"$undefined" || { echo "${libwqxbench##*/} carries its own $name"; status=1; }
done

case $static_runtime in
  ON | on | TRUE | true | 1)
    for object in "$tool" "$libwqx" "$libwqxbench"; do
      if needed "$object" | grep -q '^libstdc++\.so'; then
        echo "${object##*/} loads libstdc++.so"
        status=1
      fi
    done ;;
esac
exit $status
