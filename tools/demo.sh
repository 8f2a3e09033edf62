#!/bin/sh
# Runs the program on the demo DOOM.EXE. When it stopped because the terminal is smaller than
# its 80 x 50 screen (and the window could not be resized), says what it needs after its report.
# Usage: tools/demo.sh AMMOTUNE DEMODIR
program=$1
dir=$2
cd "$dir" || exit 1
"$program"
status=$?
if [ "$status" -eq 255 ] && size=$(stty size 2>/dev/null </dev/tty); then
  rows=${size% *}
  cols=${size#* }
  if [ "$rows" -lt 50 ] || [ "$cols" -lt 80 ]; then
    echo "ammotune needs a terminal of at least 80 x 50 (columns x rows); this one is" \
      "$cols x $rows: enlarge the window, or start the terminal with 50 rows," \
      "e.g. xterm -geometry 80x50"
  fi
fi
exit "$status"
