# shellcheck shell=sh
# Shared by bench/run.sh and tools/screenshot.sh (sourced, POSIX sh): runs ammotune in an 80 x 50
# tmux pane on a private server, with everything it writes recorded, on a fresh demo DOOM.EXE.
#
# session_start BIN MKDEMO  sets SOCK, WORK, PANEPID; the output goes to $WORK/out
# session_settle MS [BEFORE [FILE]]
#                           waits until the output ($WORK/out, or FILE) has grown past BEFORE
#                           bytes (what it was) and then stayed still MS milliseconds
# session_keys KEY...       tmux send-keys to the pane
# session_stop              kills our own tmux server and removes $WORK

SOCK=""
SOCKPATH=""
WORK=""
# shellcheck disable=SC2034 # read by the scripts that source this one
PANEPID=""

session_tmux() {
  tmux -L "$SOCK" -f /dev/null "$@"
}

session_stop() {
  if [ -n "$SOCK" ]; then
    session_tmux kill-server 2>/dev/null || :
    # tmux leaves the socket file of a killed server behind.
    if [ -n "$SOCKPATH" ]; then rm -f "$SOCKPATH"; fi
    SOCK=""
    SOCKPATH=""
  fi
  if [ -n "$WORK" ]; then
    rm -rf "$WORK"
    WORK=""
  fi
}

session_size() {
  wc -c <"${1:-$WORK/out}" | tr -d ' '
}

# Millisecond sleeps without GNU extensions where possible; sleep 0.01 works on Linux and BSD.
session_nap() {
  sleep 0.01
}

session_settle() {
  quiet=$1
  file=${3:-$WORK/out}
  before=${2:-$(session_size "$file")}
  tries=0
  # First wait (up to 5 s) for the output to grow past what it was ...
  while [ "$(session_size "$file")" -le "$before" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 500 ]; then
      echo "no output from the program after 5 s" >&2
      return 1
    fi
    session_nap
  done
  # ... then until it has stood still for the quiet time.
  last=$(session_size "$file")
  still=0
  while [ "$still" -lt "$quiet" ]; do
    session_nap
    now=$(session_size "$file")
    if [ "$now" -eq "$last" ]; then
      still=$((still + 10))
    else
      still=0
      last=$now
    fi
  done
}

session_keys() {
  session_tmux send-keys -t ammotune "$@"
}

session_start() {
  bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  mkdemo=$2
  SOCK="ammotune-$(basename "$0" .sh)-$$"
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/ammotune-session.XXXXXX")
  "$mkdemo" "$WORK/DOOM.EXE"
  : >"$WORK/out"
  mkfifo "$WORK/go"
  # The pane waits on a FIFO so that the recording and the size are in place before the
  # program's first byte; exec keeps the pane's process id for the program.
  session_tmux new-session -d -s ammotune -x 80 -y 50 -c "$WORK" \
    "read go <go; LC_ALL=C.UTF-8 TERM=screen exec '$bin'"
  SOCKPATH=$(session_tmux display-message -p '#{socket_path}')
  session_tmux set-option -g status off
  session_tmux set-option -g escape-time 0
  session_tmux resize-window -t ammotune -x 80 -y 50
  size=$(session_tmux display-message -p -t ammotune '#{pane_width}x#{pane_height}')
  if [ "$size" != "80x50" ]; then
    echo "the tmux pane is $size, not 80x50" >&2
    return 1
  fi
  session_tmux pipe-pane -o -t ammotune "cat >>'$WORK/out'"
  # shellcheck disable=SC2034
  PANEPID=$(session_tmux display-message -p -t ammotune '#{pane_pid}')
  echo go >"$WORK/go"
}
