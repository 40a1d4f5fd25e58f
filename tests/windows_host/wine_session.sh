#!/bin/sh
# start PREFIX: a persistent wine server on PREFIX and a booted session (the prefix is
# made on first use); stop PREFIX: the server ends. Nothing of wine keeps the caller's
# standard streams: CTest waits for every process that holds them.
set -eu
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all
case $action in
start)
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1
  # The tests' temporary folder, made anew if something removed it.
  wine cmd /c 'if not exist "%TEMP%" mkdir "%TEMP%"' </dev/null >/dev/null 2>&1
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  ;;
esac
