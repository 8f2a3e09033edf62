#!/bin/sh
# Runs a Windows program under wine in the wine prefix PREFIX; with no program, only makes the
# prefix and waits until no wine server runs in it.
#   tools/winerun.sh PREFIX [PROGRAM.exe [ARGUMENTS...]]
# The prefix is made on first use, by one run while any others wait. wineboot returns while the
# processes it started are still setting the prefix up and its wine server is still to end, and
# a program started meanwhile meets that server on its way out; so PREFIX.ready, which says the
# prefix is made, comes only once the server has ended.
# Wine runs with the address space laid out without randomness (setarch -R): randomly placed, the
# heap of wine's loader now and then covers the page where wine must map the data it shares with
# every process, and wine ends at once ("failed to map the shared user data", status 1).
# Wine's files stay in the prefix: HOME, the XDG folders (wine writes menus and file types there)
# and TMPDIR point into it. Wine finds its server's socket under TMPDIR, so every run in the
# prefix has the same TMPDIR whatever its caller's: two runs with two would start two servers.
# Wine's own messages are kept off. When standard error is not a terminal, the program's is kept
# aside and passed on at the end, wine's messages with it if the status is not 0.
set -eu
prefix=$1
shift
WINEPREFIX=$prefix
HOME=$prefix/home
XDG_CONFIG_HOME=$HOME/.config
XDG_DATA_HOME=$HOME/.local/share
XDG_CACHE_HOME=$HOME/.cache
XDG_STATE_HOME=$HOME/.local/state
TMPDIR=$prefix/tmp
export WINEPREFIX HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME TMPDIR
mkdir -p "$HOME" "$TMPDIR"
machine=$(uname -m)

# Runs a wine command with its standard error kept in a file already deleted (nothing is left
# behind if the run is killed; /dev/fd/3 reads it from the start), then passes that on: whole,
# after a line that says so, when the command failed and wine said something of its own; else
# without wine's messages. Returns the command's status.
witherrors() {
  WINEDEBUG=-all,err+all
  export WINEDEBUG
  kept=$(mktemp "$TMPDIR/stderr.XXXXXX")
  exec 3>"$kept"
  rm -f "$kept"
  status=0
  setarch "$machine" -R "$@" 2>&3 3>&- || status=$?
  if [ "$status" -ne 0 ] && grep -q -E "$winesays" /dev/fd/3; then
    echo "winerun: $1 ended with status $status; its standard error, wine's messages in it:" >&2
    cat /dev/fd/3 >&2
  else
    grep -v -E "$winesays" /dev/fd/3 >&2 || true
  fi
  exec 3>&-
  return "$status"
}
# How wine's own messages begin: its debugging ones with class and channel (after the thread's
# number once there is a thread), the others with its name.
winesays='^([0-9a-f]+:)?(err|warn|fixme|trace):|^wine: |^wine client error'

if [ ! -f "$prefix.ready" ]; then
  (
    flock 9
    if [ ! -f "$prefix.ready" ]; then
      witherrors wineboot -i >/dev/null
      wineserver -w
      : >"$prefix.ready"
    fi
  ) 9>"$prefix.lock"
fi
if [ $# -eq 0 ]; then
  exec wineserver -w
fi
if [ -t 2 ]; then
  # A terminal is the program's console: its standard error stays the terminal.
  WINEDEBUG=-all
  export WINEDEBUG
  exec setarch "$machine" -R wine "$@"
fi
witherrors wine "$@"
