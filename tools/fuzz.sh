#!/bin/sh
# Runs the built fuzz targets side by side for SECONDS each, every one on a fresh scratch copy of
# its seed corpus under BUILD/fuzz-run/TARGET, so nothing is written into the tree. Crashes and
# broken properties are kept there as crash-*; any target that fails fails the run.
#
#   tools/fuzz.sh BUILD SECONDS TARGET...
set -u

[ $# -ge 3 ] || { echo "usage: $0 BUILD SECONDS TARGET..." >&2; exit 2; }
build=$1 seconds=$2
shift 2
corpora=$(dirname "$0")/../fuzz/corpus

pids=
for t in "$@"; do
  run=$build/fuzz-run/$t
  rm -rf "$run"
  mkdir -p "$run/corpus"
  cp "$corpora/$t"/* "$run/corpus/"
  # The longest input each target reads whole: key bursts, line-editor sessions, dialog entries.
  case $t in
    keydecoder) len=1024 ;;
    lineeditor) len=8192 ;;
    *) len=4096 ;;
  esac
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len=$len -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$run/" "$run/corpus" >"$run/log" 2>&1 &
  pids="$pids $!"
done

failed=
for p in $pids; do
  t=$1
  shift
  wait "$p" || failed="$failed $t"
  echo "fuzz $t: $(grep -h -E 'stat::number_of_executed_units|property broken|ERROR:' \
    "$build/fuzz-run/$t/log" | tr '\n' ' ')"
done
if [ -n "$failed" ]; then
  echo "fuzz: failed:$failed (see $build/fuzz-run/)"
  exit 1
fi
