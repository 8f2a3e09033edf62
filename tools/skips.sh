#!/bin/sh
# Lists the tests the last ctest run in each BUILD tree skipped, each with the reason it gave
# (GoogleTest's "Skipped" message, which ctest prints only with -V), read from the tree's
# Testing/Temporary/LastTest.log. Each `-n WHAT: WHY` is a further skip to list, one of make's.
#   tools/skips.sh [-n 'WHAT: WHY']... BUILD...
# Prints "skipped: none", or "skipped: N" and each skip's name with its reason indented below.
records=$(mktemp "${TMPDIR:-/tmp}/ammotune-skips.XXXXXX")
while [ "${1:-}" = "-n" ]; do
  printf '%s\n' "$2" | sed 's/: /\t/' >>"$records"
  shift 2
done
for build in "$@"; do
  log=$build/Testing/Temporary/LastTest.log
  [ -f "$log" ] || continue
  tr -d '\r' <"$log" | awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[^:]*: /, "", name); reason = ""; grab = 0; next }
    / Skipped$/ && name != "" { grab = 1; next }
    grab && /^\[  SKIPPED \]/ { grab = 0; next }
    grab { reason = reason (reason == "" ? "" : " ") $0; next }
    /^Skip regular expression found in output/ {
      print name "\t" (reason == "" ? "(no reason given)" : reason)
    }' >>"$records"
done
count=$(wc -l <"$records")
if [ "$count" -eq 0 ]; then
  echo "skipped: none"
else
  echo "skipped: $count"
  while IFS="$(printf '\t')" read -r name reason; do
    echo "  $name"
    echo "$reason" | fold -s -w 92 | sed 's/^/      /'
  done <"$records"
fi
rm -f "$records"
