#!/bin/sh
# Runs a Windows program under wine in the wine prefix PREFIX, which is made on first use (one
# run makes it while any others wait; PREFIX.ready says it is done, since wine writes the
# prefix's files while it is still setting it up). Wine's own messages are kept off.
#   tools/winerun.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -eu
prefix=$1
shift
WINEPREFIX=$prefix
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
if [ ! -f "$prefix.ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix.ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      : >"$prefix.ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
