#!/bin/sh
# Takes the README's pictures from the real program in an 80 x 50 tmux pane: the first screen,
# and the "MAXIMUM SHELLS" entry dialog with 100 typed.
#
#   tools/screenshot.sh BUILD/ammotune BUILD/mkdemo BUILD/ansi2svg OUTDIR
set -eu

if [ $# -ne 4 ]; then
  echo "usage: $0 AMMOTUNE MKDEMO ANSI2SVG OUTDIR" >&2
  exit 2
fi
bin=$1
mkdemo=$2
ansi2svg=$3
outdir=$4

# shellcheck source=bench/session.sh
. "$(dirname "$0")/../bench/session.sh"
trap session_stop EXIT
trap 'exit 130' INT TERM

# The pane as it shows now, with its colours, and the cursor when it is shown.
shoot() {
  name=$1
  title=$2
  session_tmux capture-pane -p -e -N -t ammotune >"$WORK/$name.ans"
  cursor=$(session_tmux display-message -p -t ammotune '#{cursor_flag} #{cursor_x},#{cursor_y}')
  set -- --title "$title"
  case $cursor in
    1\ *) set -- "$@" --cursor "${cursor#1 }" ;;
  esac
  "$ansi2svg" "$@" <"$WORK/$name.ans" >"$outdir/$name.svg.tmp"
  mv "$outdir/$name.svg.tmp" "$outdir/$name.svg"
  echo "$outdir/$name.svg"
}

mkdir -p "$outdir"
session_start "$bin" "$mkdemo"
session_settle 300 0
shoot first-screen "ammotune: the status panel and the main menu"

# Down to item 5, "MAXIMUM SHELLS", open its dialog and type a number.
before=$(session_size)
session_keys Down Down Down Down Enter
session_settle 300 "$before"
before=$(session_size)
session_keys 1 0 0
session_settle 300 "$before"
shoot dialog "ammotune: the MAXIMUM SHELLS entry dialog"
