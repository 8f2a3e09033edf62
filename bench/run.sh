#!/bin/sh
# Measures four programs side by side in the same 80 x 50 tmux pane: ammotune, a bare
# poll/read/write key loop (bench/floor.cpp: what a key costs in the kernel's terminal path
# alone), and a 15-item menu of whiptail and of dialog, the common menu programs of this system.
# Each round runs each program once, in an order that turns by one every round. A figure is the
# median over the rounds and a ratio the median of the rounds' ratios, so that a noisy moment of
# the machine weighs on one round of all four, not on one program.
#
#   bench/run.sh BUILD/ammotune BUILD/mkdemo BUILD/bench/ammotune_floor
#
# For each program: the bytes of the first frame; bytes and processor time per key that moves
# the highlight (Down to the last item, Up to the first, and again; each key sent once the frame
# of the one before has come); processor time from the start to the first frame; processor time
# over 3 s of idle waiting; peak memory (VmHWM). Processor time is the first field of
# /proc/PID/schedstat (nanoseconds on the processor, user and kernel together), so this needs
# Linux. AMMOTUNE_BENCH_ROUNDS sets the rounds (5), AMMOTUNE_BENCH_MOVES the keys per run (112);
# AMMOTUNE_BENCH_KEEP=DIR keeps there the raw figures and every byte each run wrote.
set -eu

if [ $# -ne 3 ]; then
  echo "usage: $0 AMMOTUNE MKDEMO FLOOR" >&2
  exit 2
fi
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdemo=$2
floor=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
rounds=${AMMOTUNE_BENCH_ROUNDS:-5}
moves=${AMMOTUNE_BENCH_MOVES:-112}
idle=3
keep=${AMMOTUNE_BENCH_KEEP:-}

# shellcheck source=bench/session.sh
. "$(dirname "$0")/session.sh"
trap session_stop EXIT
trap 'exit 130' INT TERM

# The menu's fifteen texts, as ammotune shows them, for whiptail and dialog.
dialogitems=""
whiptailitems=""
while IFS= read -r text; do
  dialogitems="$dialogitems '$text'"
  whiptailitems="$whiptailitems '$text' ''"
done <<EOF
INITIAL HEALTH
INITIAL BULLETS
MAXIMUM BULLETS
ITEM BULLETS
MAXIMUM SHELLS
ITEM SHELLS
MAXIMUM ROCKETS
ITEM ROCKETS
MAXIMUM CELLS
ITEM CELLS
DEFAULT VALUES
SUPER VALUES
TOUGH VALUES
SAVE CHANGES
DISCARD CHANGES
EOF

# The shell text that runs each program in the pane, and the key that ends it.
command_of() {
  env="LC_ALL=C.UTF-8 TERM=screen"
  case $1 in
    ammotune) echo "$env exec '$bin'" ;;
    floor) echo "$env exec '$floor'" ;;
    whiptail) echo "$env exec whiptail --title AMMOTUNE --noitem --menu '' 0 0 15 $whiptailitems" ;;
    dialog) echo "$env exec dialog --title AMMOTUNE --no-items --menu '' 0 0 15 $dialogitems" ;;
  esac
}
quitkey_of() {
  case $1 in
    floor) echo q ;;
    *) echo Escape ;;
  esac
}

programs="ammotune floor"
for p in whiptail dialog; do
  if command -v "$p" >/dev/null 2>&1; then
    programs="$programs $p"
  else
    echo "$p: not installed, left out (tools/testdeps.sh installs it as root)"
  fi
done

cputime() {
  read -r ns _ <"/proc/$PANEPID/schedstat"
  echo "$ns"
}

# The key that moves the highlight for the n-th move (from 0): 14 Down to the last of the 15
# items, 14 Up to the first, and so on; and the item highlighted after n moves.
movekey() {
  if [ $(($1 % 28)) -lt 14 ]; then echo Down; else echo Up; fi
}
itemafter() {
  p=$(($1 % 28))
  if [ "$p" -le 14 ]; then echo $((1 + p)); else echo $((29 - p)); fi
}

results=$(mktemp "${TMPDIR:-/tmp}/ammotune-bench.XXXXXX")
trap 'session_stop; rm -f "$results"' EXIT

# One run of program $1 in round $2: appends "round program first movebytes startns movens
# idlens hwmkib" to the results.
runone() {
  name=$1
  session_launch "$(command_of "$name")"
  if [ "$name" = ammotune ]; then "$mkdemo" "$WORK/DOOM.EXE"; fi
  start0=$(cputime) # the pane's shell, waiting to exec the program
  session_go
  session_settle 300 0
  first=$(session_size)
  start1=$(cputime)
  i=0
  while [ "$i" -lt "$moves" ]; do
    before=$(session_size)
    session_keys "$(movekey "$i")"
    session_settle 20 "$before"
    i=$((i + 1))
  done
  session_settle 200 0
  moved=$(cputime)
  total=$(session_size)
  if [ "$name" = ammotune ]; then
    # The highlight must stand where the moves put it: none went missing.
    want=$(itemafter "$moves")
    row=$((14 + want))
    shown=$(session_tmux capture-pane -p -e -t ammotune -S $((row - 1)) -E $((row - 1)))
    case $shown in
      *'[97m'*) ;;
      *)
        echo "after $moves moves item $want (row $row) is not highlighted: $shown" >&2
        exit 1
        ;;
    esac
  fi
  sleep "$idle"
  idled=$(cputime)
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$PANEPID/status")
  if [ -n "$keep" ]; then cp "$WORK/out" "$keep/$2-$name.out"; fi
  session_keys "$(quitkey_of "$name")"
  session_stop
  echo "$2 $name $first $((total - first)) $((start1 - start0)) $((moved - start1))" \
    "$((idled - moved)) $hwm" >>"$results"
}

if [ -n "$keep" ]; then mkdir -p "$keep"; fi
count=$(echo "$programs" | wc -w)
r=1
while [ "$r" -le "$rounds" ]; do
  # This round's order: the list turned by r places.
  set -- $programs
  turn=$((r % count))
  while [ "$turn" -gt 0 ]; do
    head=$1
    shift
    set -- "$@" "$head"
    turn=$((turn - 1))
  done
  order="$*"
  printf 'round %s of %s: %s\n' "$r" "$rounds" "$order"
  for p in $order; do runone "$p" "$r"; done
  r=$((r + 1))
done
if [ -n "$keep" ]; then cp "$results" "$keep/figures"; fi

awk -v moves="$moves" -v rounds="$rounds" -v idle="$idle" -v programs="$programs" '
  function median(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) {
      t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
    }
    if (n == 0) return ""
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  # Figure k of program p in round r, in its unit.
  function fig(k, p, r,   v) {
    v = val[r, p, k]
    if (v == "") return ""
    if (k == 2) return v / moves              # bytes per move
    if (k == 3 || k == 5) return v / 1000     # ns -> us
    if (k == 4) return v / moves / 1000       # ns per move -> us
    return v
  }
  # The median over the rounds of figure k of p, and of the ratio of ammotune to p.
  function figure(k, p,   r, list) {
    list = ""
    for (r = 1; r <= rounds; r++) list = list " " fig(k, p, r)
    return median(list)
  }
  function ratio(k, p,   r, list, a, b) {
    list = ""
    for (r = 1; r <= rounds; r++) {
      a = fig(k, "ammotune", r); b = fig(k, p, r)
      if (b + 0 > 0) list = list " " a / b
    }
    return list == "" ? "" : median(list)
  }
  function show(v, places) {
    if (v == "") return "-"
    return sprintf("%." places "f", v)
  }
  {
    val[$1, $2, 1] = $3; val[$1, $2, 2] = $4; val[$1, $2, 3] = $5
    val[$1, $2, 4] = $6; val[$1, $2, 5] = $7; val[$1, $2, 6] = $8
  }
  END {
    n = split(programs, prog, " ")
    title["ammotune"] = "ammotune"; title["floor"] = "bare loop"
    title["whiptail"] = "whiptail"; title["dialog"] = "dialog"
    name[1] = "first frame (bytes)"
    name[2] = "bytes per highlight move"
    name[3] = "start-up processor time (us)"
    name[4] = "processor time per move (us)"
    name[5] = "processor time over " idle " s idle (us)"
    name[6] = "peak memory, VmHWM (KiB)"
    places[1] = 0; places[2] = 1; places[3] = 0; places[4] = 1; places[5] = 0; places[6] = 0
    printf "\nmedians of %d rounds of %d moves each; a ratio is the median of the ratios of the rounds\n",
      rounds, moves
    printf "%-34s", ""
    for (i = 1; i <= n; i++) printf " %10s", title[prog[i]]
    printf "\n"
    order[1] = 1; order[2] = 2; order[3] = 4; order[4] = 3; order[5] = 5; order[6] = 6
    for (o = 1; o <= 6; o++) {
      k = order[o]
      printf "%-34s", name[k]
      for (i = 1; i <= n; i++) printf " %10s", show(figure(k, prog[i]), places[k])
      printf "\n%-34s", "  ammotune / column"
      for (i = 1; i <= n; i++) printf " %10s", prog[i] == "ammotune" ? "" : show(ratio(k, prog[i]), 2)
      printf "\n"
    }
    printf "\ntargets\n"
    target("processor time per move <= 1.10 x the bare loop", ratio(4, "floor"), 1.10, 2)
    target("start-up processor time <= 1.00 x whiptail", ratio(3, "whiptail"), 1.00, 2)
    target("first frame <= 0.25 x whiptail", ratio(1, "whiptail"), 0.25, 2)
    target("first frame <= 2560 bytes", figure(1, "ammotune"), 2560, 0)
    target("bytes per highlight move <= 62", figure(2, "ammotune"), 62, 1)
    target("processor time over " idle " s idle = 0 us", figure(5, "ammotune"), 0, 0)
  }
  function target(what, v, limit, places) {
    if (v == "") { printf "  %-50s %10s  (not measured)\n", what, "-"; return }
    printf "  %-50s %10s  %s\n", what, show(v, places), v + 0 <= limit ? "ok" : "MISSED"
  }
' "$results"
