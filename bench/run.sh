#!/bin/sh
# Measures four programs side by side, each in an 80 x 50 tmux pane of its own on one private
# server: ammotune, a bare poll/read/write key loop (bench/floor.cpp: what a key costs in the
# kernel's terminal path alone), and a 15-item menu of whiptail and of dialog, the common menu
# programs of this system. The four run at the same time and take their keys in turn, one key
# each, so that a noisy moment of the machine falls on all four alike; they start one after the
# other, and wait idle together. Each round does this afresh, in an order that turns every round;
# a figure is the median over the rounds, a ratio the median of the rounds' ratios.
#
#   bench/run.sh BUILD/ammotune BUILD/mkdemo BUILD/bench/ammotune_floor
#
# For each program: the bytes of the first frame; bytes and processor time per key that moves
# the highlight (Down to the last item, Up to the first, and again; each key sent once the frame
# of the one before has come); processor time from the start to the first frame; processor time
# over 3 s of idle waiting; peak memory (VmHWM). For ammotune also its user-space instructions,
# counted by valgrind's callgrind, which no load of the machine changes: from its start to its
# end with no key but the Esc that ends it, and per highlight move (the same run with
# AMMOTUNE_BENCH_COUNTED moves more, 56 by default, the difference over the moves). Processor time is the first field of
# /proc/PID/schedstat (nanoseconds on the processor, user and kernel together), so this needs
# Linux. AMMOTUNE_BENCH_ROUNDS sets the rounds (5), AMMOTUNE_BENCH_MOVES the keys per run (112),
# AMMOTUNE_BENCH_TERM the TERM of all four (screen, what tmux gives its panes by default);
# AMMOTUNE_BENCH_KEEP=DIR keeps there the raw figures and every byte each program wrote.
# The targets it judges the figures by are bench/targets.
set -eu

if [ $# -ne 3 ]; then
  echo "usage: $0 AMMOTUNE MKDEMO FLOOR" >&2
  exit 2
fi
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkdemo=$2
floor=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
# Built beside the loop: the fewest bytes that could draw ammotune's first screen (bound.cpp).
bound=$(dirname "$floor")/ammotune_bound
rounds=${AMMOTUNE_BENCH_ROUNDS:-5}
moves=${AMMOTUNE_BENCH_MOVES:-112}
idle=3
keep=${AMMOTUNE_BENCH_KEEP:-}
term=${AMMOTUNE_BENCH_TERM:-screen}
targets=$(dirname "$0")/targets
if ! command -v tmux >/dev/null 2>&1; then
  echo "bench: needs tmux, not installed (Debian: apt-get install tmux)" >&2
  exit 1
fi

# The private tmux server's calls and its end, shared with tools/screenshot.sh.
# shellcheck source=bench/session.sh
. "$(dirname "$0")/session.sh"
results=$(mktemp "${TMPDIR:-/tmp}/ammotune-bench.XXXXXX")
trap 'session_stop; rm -f "$results"' EXIT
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
  env="LC_ALL=C.UTF-8 TERM=$term"
  case $1 in
    ammotune) echo "$env exec '$bin'" ;;
    floor) echo "$env exec '$floor'" ;;
    whiptail) echo "$env exec whiptail --title AMMOTUNE --noitem --menu '' 0 0 15 $whiptailitems" ;;
    dialog) echo "$env exec dialog --title AMMOTUNE --no-items --menu '' 0 0 15 $dialogitems" ;;
    callgrind) echo "$env exec valgrind --tool=callgrind --callgrind-out-file='$WORK/counted' '$bin'" ;;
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

size() {
  session_size "$WORK/$1.out"
}

# Waits until what program $1 wrote has grown past $3 bytes and then stood still $2 ms.
settle() {
  if ! session_settle "$2" "$3" "$WORK/$1.out"; then
    echo "$1: its pane shows:" >&2
    session_tmux capture-pane -p -t "=$1:" >&2
    exit 1
  fi
}

# A session of its own for program $1, its pane waiting on a FIFO so that the recording and the
# size are in place before the program's first byte; exec keeps the pane's pid for the program.
# Targets name the session exactly ("=name:"): a bare name could match a window of another
# session, which tmux names after its program.
launch() {
  mkdir "$WORK/$1"
  : >"$WORK/$1.out"
  mkfifo "$WORK/$1.go"
  case $1 in ammotune | callgrind) "$mkdemo" "$WORK/$1/DOOM.EXE" ;; esac
  session_tmux new-session -d -s "$1" -x 80 -y 50 -c "$WORK/$1" "read go <'$WORK/$1.go'; $(command_of "$1")"
  if [ -z "$SOCKPATH" ]; then
    SOCKPATH=$(session_tmux display-message -p '#{socket_path}')
    session_tmux set-option -g status off
    session_tmux set-option -g escape-time 0
  fi
  session_tmux resize-window -t "=$1:" -x 80 -y 50
  shape=$(session_tmux display-message -p -t "=$1:" '#{pane_width}x#{pane_height}')
  if [ "$shape" != "80x50" ]; then
    echo "the tmux pane of $1 is $shape, not 80x50" >&2
    exit 1
  fi
  session_tmux pipe-pane -o -t "=$1:" "cat >>'$WORK/$1.out'"
  eval "pid_$1=$(session_tmux display-message -p -t "=$1:" '#{pane_pid}')"
}

cputime() {
  eval "pid=\$pid_$1"
  # shellcheck disable=SC2154 # pid is set by the eval
  read -r ns _ <"/proc/$pid/schedstat"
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

# One round, the programs in the order given: appends for each "round program first movebytes
# startns movens idlens hwmkib" to the results.
round() {
  r=$1
  shift
  SOCK="ammotune-bench-$$"
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/ammotune-bench.XXXXXX")
  for p in "$@"; do launch "$p"; done
  # Start-up, one program at a time; the pane's shell is waiting to exec it.
  for p in "$@"; do
    eval "start0_$p=$(cputime "$p")"
    echo go >"$WORK/$p.go"
    settle "$p" 300 0
    eval "first_$p=$(size "$p")"
    eval "start1_$p=$(cputime "$p")"
    if [ "$p" = ammotune ]; then
      echo "$r bound $(session_tmux capture-pane -p -e -t =ammotune: | "$bound") 0 0 0 0 0" >>"$results"
    fi
  done
  # The moves, one key to each program in turn.
  i=0
  while [ "$i" -lt "$moves" ]; do
    key=$(movekey "$i")
    for p in "$@"; do
      before=$(size "$p")
      session_tmux send-keys -t "=$p:" "$key"
      settle "$p" 20 "$before"
    done
    i=$((i + 1))
  done
  for p in "$@"; do
    settle "$p" 200 0
    eval "moved_$p=$(cputime "$p")"
    eval "total_$p=$(size "$p")"
  done
  # The highlight must stand where the moves put it: none went missing.
  want=$(itemafter "$moves")
  row=$((14 + want))
  shown=$(session_tmux capture-pane -p -e -t =ammotune: -S $((row - 1)) -E $((row - 1)))
  case $shown in
    *'[97m'[A-Z]*) ;;
    *)
      echo "after $moves moves item $want (row $row) is not highlighted: $shown" >&2
      exit 1
      ;;
  esac
  # Idle, all together.
  for p in "$@"; do eval "idle0_$p=$(cputime "$p")"; done
  sleep "$idle"
  for p in "$@"; do
    i1=$(cputime "$p")
    eval "pid=\$pid_$p"
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    eval "f=\$first_$p t=\$total_$p s0=\$start0_$p s1=\$start1_$p m=\$moved_$p i0=\$idle0_$p"
    # shellcheck disable=SC2154 # f, t, s0, s1, m and i0 are set by the eval
    echo "$r $p $f $((t - f)) $((s1 - s0)) $((m - s1)) $((i1 - i0)) $hwm" >>"$results"
    if [ -n "$keep" ]; then cp "$WORK/$p.out" "$keep/$r-$p.out"; fi
    session_tmux send-keys -t "=$p:" "$(quitkey_of "$p")"
  done
  session_stop
}

# The instructions ammotune runs from its start to its end under callgrind, with $1 highlight
# moves between the first frame and the Esc that ends it.
counted() {
  SOCK="ammotune-bench-$$"
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/ammotune-bench.XXXXXX")
  launch callgrind
  echo go >"$WORK/callgrind.go"
  settle callgrind 1000 0
  i=0
  while [ "$i" -lt "$1" ]; do
    before=$(size callgrind)
    session_tmux send-keys -t "=callgrind:" "$(movekey "$i")"
    settle callgrind 50 "$before"
    i=$((i + 1))
  done
  session_tmux send-keys -t "=callgrind:" Escape
  tries=0
  while ! grep -q '^totals:' "$WORK/counted" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 3000 ]; then
      echo "callgrind: no count after 30 s" >&2
      exit 1
    fi
    session_nap
  done
  awk '/^totals:/ { print $2 }' "$WORK/counted"
  session_stop
}

startcount=""
movecount=""
if command -v valgrind >/dev/null 2>&1; then
  countedmoves=${AMMOTUNE_BENCH_COUNTED:-56}
  startcount=$(counted 0)
  movecount=$((($(counted "$countedmoves") - startcount) / countedmoves))
else
  echo "valgrind: not installed, no instruction counts (tools/testdeps.sh bench installs it as root)"
fi

if [ -n "$keep" ]; then mkdir -p "$keep"; fi
count=$(echo "$programs" | wc -w)
r=1
while [ "$r" -le "$rounds" ]; do
  # This round's order: the list turned by r places.
  # shellcheck disable=SC2086 # one word a program
  set -- $programs
  turn=$((r % count))
  while [ "$turn" -gt 0 ]; do
    head=$1
    shift
    set -- "$@" "$head"
    turn=$((turn - 1))
  done
  printf 'round %s of %s: %s\n' "$r" "$rounds" "$*"
  round "$r" "$@"
  r=$((r + 1))
done
if [ -n "$keep" ]; then cp "$results" "$keep/figures"; fi

# Whether the terminal type erases in the background colour, where the first-frame targets hold.
if tput -T "$term" bce 2>/dev/null; then bce=1; else bce=0; fi
awk -v term="$term" -v moves="$moves" -v rounds="$rounds" -v idle="$idle" -v programs="$programs" \
  -v bce="$bce" -v targets="$targets" -v startcount="$startcount" -v movecount="$movecount" '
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
    title["bound"] = "its lower bound"
    name[1] = "first frame (bytes)"
    name[2] = "bytes per highlight move"
    name[3] = "start-up processor time (us)"
    name[4] = "processor time per move (us)"
    name[5] = "processor time over " idle " s idle (us)"
    name[6] = "peak memory, VmHWM (KiB)"
    places[1] = 0; places[2] = 1; places[3] = 0; places[4] = 1; places[5] = 0; places[6] = 0
    printf "\nTERM=%s; medians of %d rounds of %d moves each (ratios taken round by round)\n",
      term, rounds, moves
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
    # The instruction counts, one run each: the same on every run.
    name[7] = "instructions, start to end"
    name[8] = "instructions per highlight move"
    count[7] = startcount; count[8] = movecount
    for (k = 7; k <= 8; k++) printf "%-34s %10s\n", name[k], count[k] == "" ? "-" : count[k]
    # The targets of bench/targets: a figure of ammotune, or its ratio to another program.
    key["first-frame"] = 1; key["move-bytes"] = 2; key["startup-time"] = 3
    key["move-time"] = 4; key["idle-time"] = 5
    key["move-instructions"] = 8
    printf "\ntargets (%s)\n", targets
    while ((getline line < targets) > 0) {
      if (line ~ /^#/ || line ~ /^[ \t]*$/) continue
      split(line, f, " ")
      text = line
      for (i = 1; i <= 4; i++) sub(/^[ \t]*[^ \t]+[ \t]+/, "", text)
      k = key[f[1]]
      if (k == "") { printf "  %s: no such figure\n", f[1]; exit 1 }
      if (k >= 7) {
        what = name[k]; v = count[k]; p = 0
      } else if (f[2] == "value") {
        what = name[k]; v = figure(k, "ammotune"); p = places[k]
      } else {
        what = name[k] ", ratio to " title[f[2]]; v = ratio(k, f[2]); p = 2
      }
      note = ""
      if (v == "") verdict = "-"
      else if (f[4] == "bce" && !bce) {
        verdict = "stated"; note = " (with back-colour erase)"
      } else verdict = v + 0 <= f[3] + 0 ? "ok" : "MISSED"
      printf "  %8s  %-6s  %s: %s%s\n", show(v, p), verdict, what, text, note
    }
  }
' "$results"
