#!/bin/sh
# Measures the real program in an 80 x 50 tmux pane: bytes of the first frame, bytes and processor
# time per menu move, processor time while idle, peak memory. Prints one table.
#
#   bench/run.sh BUILD/ammotune BUILD/mkdemo [BUILD/bench/ammotune_floor]
#
# With the floor program, the same key loop is measured on a minimal raw-mode program too: what a
# key costs in the kernel's terminal path alone on this machine.
#
# Processor time is the first field of /proc/PID/schedstat (nanoseconds on the processor, user and
# kernel together), memory is VmHWM of /proc/PID/status, so this needs Linux.
# AMMOTUNE_BENCH_MOVES sets the number of Down keys (200); AMMOTUNE_BENCH_KEEP=PREFIX keeps the
# recorded bytes as PREFIX.first and PREFIX.moves.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 AMMOTUNE MKDEMO [FLOOR]" >&2
  exit 2
fi
bin=$1
mkdemo=$2
floor=${3:-}
moves=${AMMOTUNE_BENCH_MOVES:-200}
idle=3
keep=${AMMOTUNE_BENCH_KEEP:-}

# shellcheck source=bench/session.sh
. "$(dirname "$0")/session.sh"
trap session_stop EXIT
trap 'exit 130' INT TERM

cputime() {
  read -r ns _ <"/proc/$PANEPID/schedstat"
  echo "$ns"
}

# Sends `moves` Down keys one at a time, each after the frame of the one before, so that no two
# keys share a frame; sets cpuperkey (ns).
sendmoves() {
  session_settle 300 0
  cpu0=$(cputime)
  i=0
  while [ "$i" -lt "$moves" ]; do
    before=$(session_size)
    session_keys Down
    session_settle 0 "$before"
    i=$((i + 1))
  done
  session_settle 200 0
  cpu1=$(cputime)
  cpuperkey=$(((cpu1 - cpu0) / moves))
}

session_start "$bin" "$mkdemo"
session_settle 300 0
first=$(session_size)
if [ -n "$keep" ]; then cp "$WORK/out" "$keep.first"; fi

sendmoves
total=$(session_size)
if [ -n "$keep" ]; then cp "$WORK/out" "$keep.moves"; fi

# The highlight must stand where the moves (with their wrap-arounds) put it: none went missing.
want=$((moves % 15 + 1))
row=$((14 + want))
shown=$(session_tmux capture-pane -p -e -t ammotune -S $((row - 1)) -E $((row - 1)))
case $shown in
  *'[97m'*) ;;
  *)
    echo "after $moves moves item $want (row $row) is not highlighted: $shown" >&2
    exit 1
    ;;
esac

idle0=$(cputime)
sleep "$idle"
idle1=$(cputime)
hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$PANEPID/status")
session_keys Escape
session_stop

permove=$(((total - first) * 10 / moves))
programperkey=$cpuperkey
idlens=$((idle1 - idle0))

floorperkey=""
if [ -n "$floor" ]; then
  session_start "$floor" "$mkdemo"
  sendmoves
  floorperkey=$cpuperkey
  session_keys q
  session_stop
fi

verdict() { # value target: "ok" when value <= target
  if [ "$1" -le "$2" ]; then echo ok; else echo MISSED; fi
}
line() {
  printf '%-48s %10s %10s %s\n' "$@"
}

line "measure" "value" "target" ""
line "first frame (bytes)" "$first" "<= 2560" "$(verdict "$first" 2560)"
line "per menu move, mean of $moves Down keys (bytes)" "$((permove / 10)).$((permove % 10))" \
  "<= 62" "$(verdict "$permove" 620)"
line "processor time per key (ns)" "$programperkey" "<= 50000" \
  "$(verdict "$programperkey" 50000)"
if [ -n "$floorperkey" ]; then
  line "  the same for a bare poll-read-write loop (ns)" "$floorperkey" "" ""
fi
line "processor time over ${idle} s idle (ns)" "$idlens" "0" "$(verdict "$idlens" 0)"
line "peak memory, VmHWM (KiB)" "$hwm" "" ""
