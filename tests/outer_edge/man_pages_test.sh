#!/usr/bin/env bash
# The manual pages as man(1) reads them: no warning from the formatter, and the
# sections a reader looks for.
# usage: man_pages_test.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || { echo "${page##*/}: man failed"; status=1; }
  [ -z "$warnings" ] || { echo "${page##*/}: $warnings"; status=1; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH \"*$section\"*\$" "$page" || { echo "${page##*/}: no section $section"; status=1; }
  done
done
exit $status
