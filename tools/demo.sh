#!/bin/sh
# Runs the program on the demo DOOM.EXE. When it stops on an error, its own line on standard
# error says why (for a small terminal, the size found and the size needed).
# Usage: tools/demo.sh AMMOTUNE DEMODIR
program=$1
dir=$2
cd "$dir" || exit 1
exec "$program"
