#!/bin/sh
# The Debian packages the tests need (`tools/testdeps.sh`, for `make test`): the build's own
# (g++, make, CMake, Ninja, pkg-config, the ncurses headers, GoogleTest), tmux for every pane,
# strace to hold up and fail system calls, Xvfb and xdotool for the X terminal emulators and
# ImageMagick to look at their windows, the emulators themselves with the DejaVu font they draw
# in, the terminfo entries of those that have their own (ncurses-term), a window manager for
# konsole, groff to check the man page, binutils and lintian the binaries and the package, for
# the Windows build and its tests mingw-w64, wine to run them and GoogleTest's sources to build,
# and for the Linux console QEMU, a kernel to boot in it, busybox for its shell, kbd's setfont
# and the Lat15 console fonts. With `bench` (for `make bench`): tmux, the two menu programs the
# benchmark compares against, Google Benchmark for the micro-benchmarks and valgrind for the
# instruction counts. With `ci` (for `.ci/run`): those of `bench`, clang with its fuzzer and
# sanitizer runtimes, clang-format, clang-tidy, and debootstrap for the fresh root. As root,
# installs those that are missing with apt-get; otherwise (or when apt-get fails) says in one
# line what is missing and why, and still succeeds, so the tests can say for themselves what
# they skip. Running it again changes nothing.
case ${1:-} in
  "") packages="g++ make cmake ninja-build pkgconf libncurses-dev libgtest-dev tmux strace xvfb
xdotool imagemagick xterm rxvt-unicode stterm kitty xfce4-terminal lxterminal mlterm konsole
openbox fonts-dejavu-core ncurses-term screen groff-base binutils lintian g++-mingw-w64-x86-64
wine googletest qemu-system-x86 linux-image-amd64 busybox-static kbd console-setup-linux" ;;
  bench) packages="tmux whiptail dialog libbenchmark-dev valgrind" ;;
  ci) packages="tmux whiptail dialog libbenchmark-dev valgrind clang libclang-rt-14-dev
clang-format clang-tidy debootstrap" ;;
  *)
    echo "usage: $0 [bench | ci]" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "testdeps: no dpkg here; install by hand what the tests need: $packages"
  exit 0
fi

missing=""
for p in $packages; do
  state=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null) || state=""
  if [ "$state" != "installed" ]; then missing="$missing $p"; fi
done
missing=${missing# }
if [ -z "$missing" ]; then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "testdeps: missing $missing (not root, so not installed; as root: apt-get install $missing)"
  exit 0
fi

log=${TMPDIR:-/tmp}/ammotune-testdeps.$$
# shellcheck disable=SC2086 # one word a package
if DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing \
  >"$log" 2>&1 ||
  { apt-get update -q >>"$log" 2>&1 &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing \
      >>"$log" 2>&1; }; then
  echo "testdeps: installed $missing"
  rm -f "$log"
else
  echo "testdeps: missing $missing (apt-get install failed: $(tail -n 1 "$log"))"
  rm -f "$log"
fi
exit 0
