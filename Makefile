# A thin front end to CMake. `make demo` and `make test` are all a new machine needs.
BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
BENCH_BUILD ?= build-bench
DEB_BUILD   ?= build-deb
WIN_BUILD   ?= build-win
PREFIX      ?= /usr/local
FUZZ_SECONDS ?= 30
CMAKE_FLAGS ?=
# The processors online, asked in the POSIX way (getconf), then the BSD way (sysctl).
ifndef JOBS
JOBS := $(shell getconf _NPROCESSORS_ONLN 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)
endif

.PHONY: all build test unit demo demo-reset asan fuzz bench install uninstall deb screenshot \
        format tidy clean testdeps tests-configured windows windows-test windows-built

all: build

CTEST = ctest --output-on-failure -j $(JOBS)

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

# A new build tree holds the program alone; the first target that needs the tests turns them on
# (they need GoogleTest, the program doesn't).
$(BUILD)/build.ninja:
	$(CONFIGURE) -DAMMOTUNE_TESTS=OFF

tests-configured: $(BUILD)/build.ninja
	@grep -qx 'AMMOTUNE_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DAMMOTUNE_TESTS=ON

# The program and the demo-file maker.
build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target ammotune mkdemo

# Installs what the tests need from Debian when it can, else says what is missing.
testdeps:
	@tools/testdeps.sh

# Ends with the list of what it skipped and why (tools/skips.sh), also when a test failed.
test: testdeps tests-configured
	cmake --build $(BUILD) -j $(JOBS)
	@rm -f $(WIN_BUILD)/Testing/Temporary/LastTest.log
	@$(MAKE) --no-print-directory windows-test
	exe=$(abspath $(WIN_BUILD))/ammotune.exe; [ -e "$$exe" ] || exe=; \
	  (cd $(BUILD) && AMMOTUNE_EXE=$$exe $(CTEST)); s=$$?; \
	  tools/skips.sh $(if $(WIN_MISSING),-n "$(WIN_SKIPPED)") $(WIN_BUILD) $(BUILD); exit $$s

# The Windows build: one static ammotune.exe cross-compiled with mingw-w64, in $(WIN_BUILD).
WIN_CONFIGURE = cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake
WIN_TOOLS = x86_64-w64-mingw32-g++-posix wine
WIN_MISSING = $(strip $(foreach t,$(WIN_TOOLS),$(if $(shell command -v $(t)),,$(t))))
WIN_SKIPPED = the Windows build's tests: no $(WIN_MISSING) (tools/testdeps.sh installs them)
windows:
	[ -e $(WIN_BUILD)/build.ninja ] || $(WIN_CONFIGURE) -DAMMOTUNE_TESTS=OFF
	cmake --build $(WIN_BUILD) -j $(JOBS) --target ammotune
	@ls -l $(WIN_BUILD)/ammotune.exe

# Its unit tests under wine; `make test` runs them, then the end-to-end tests of the .exe. Without
# mingw-w64 or wine it says so and skips them.
windows-test:
	@$(if $(WIN_MISSING),echo "skipped $(WIN_SKIPPED)",$(MAKE) --no-print-directory windows-built && \
	  cd $(WIN_BUILD) && $(CTEST))

windows-built:
	[ -e $(WIN_BUILD)/build.ninja ] || $(WIN_CONFIGURE) -DAMMOTUNE_TESTS=ON
	@grep -qx 'AMMOTUNE_TESTS:BOOL=ON' $(WIN_BUILD)/CMakeCache.txt || $(WIN_CONFIGURE) -DAMMOTUNE_TESTS=ON
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The fast loop: the in-memory unit tests and the fuzz corpora, no terminal, no tmux.
unit: tests-configured
	cmake --build $(BUILD) -j $(JOBS) --target unit_tests
	cd $(BUILD) && $(CTEST) -L unit

# The demo file keeps what the program saved into it; `make demo-reset` writes the stock one.
demo: build
	mkdir -p $(BUILD)/demo
	[ -e $(BUILD)/demo/DOOM.EXE ] || $(BUILD)/mkdemo $(BUILD)/demo/DOOM.EXE
	tools/demo.sh $(abspath $(BUILD))/ammotune $(BUILD)/demo

demo-reset: build
	mkdir -p $(BUILD)/demo
	$(BUILD)/mkdemo $(BUILD)/demo/DOOM.EXE

asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAMMOTUNE_SANITIZE=ON \
	  -DAMMOTUNE_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	(cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(CTEST)); s=$$?; tools/skips.sh $(ASAN_BUILD); exit $$s

# The fuzz targets, built with clang and run side by side for FUZZ_SECONDS each by tools/fuzz.sh,
# on scratch copies of their seed corpora in $(FUZZ_BUILD)/fuzz-run; any failure fails.
FUZZ_TARGETS := keydecoder lineeditor entry
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DAMMOTUNE_FUZZ=ON \
	  -DAMMOTUNE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The program beside a bare key loop, whiptail and dialog in the same 80 x 50 tmux pane,
# interleaved (bench/run.sh), on a terminal type with back-colour erase and on one without (GNU
# screen's), then the renderer and key decoder micro-benchmarks; built as
# `make` builds, so the figures are those of the shipped binary. The targets are bench/targets.
bench:
	@echo "make bench: takes 3 to 5 minutes (two runs of bench/run.sh, then the micro-benchmarks)"
	@tools/testdeps.sh bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DAMMOTUNE_BENCH=ON -DAMMOTUNE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	AMMOTUNE_BENCH_TERM=xterm-256color \
	  bench/run.sh $(BENCH_BUILD)/ammotune $(BENCH_BUILD)/mkdemo $(BENCH_BUILD)/bench/ammotune_floor
	AMMOTUNE_BENCH_TERM=screen \
	  bench/run.sh $(BENCH_BUILD)/ammotune $(BENCH_BUILD)/mkdemo $(BENCH_BUILD)/bench/ammotune_floor
	@if [ -x $(BENCH_BUILD)/bench/ammotune_bench ]; then $(BENCH_BUILD)/bench/ammotune_bench; else \
	  echo "bench: no micro-benchmarks without Google Benchmark (apt-get install libbenchmark-dev)"; fi

# The README's pictures, taken from the real program in an 80 x 50 tmux pane.
screenshot: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target ammotune mkdemo ansi2svg
	tools/screenshot.sh $(BUILD)/ammotune $(BUILD)/mkdemo $(BUILD)/ansi2svg docs

# The stripped binary and the man page under $(DESTDIR)$(PREFIX). PREFIX is given at install
# time, so it holds even when $(BUILD) was configured with another; DESTDIR (staged installs)
# goes to cmake --install through the environment. $(BUILD)/install_manifest.txt lists the files
# for `make uninstall`, which removes them and the folders the install made, under the same
# DESTDIR.
install: build
	DESTDIR="$(if $(DESTDIR),$(abspath $(DESTDIR)))" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	DESTDIR="$(if $(DESTDIR),$(abspath $(DESTDIR)))" cmake -DBUILD="$(abspath $(BUILD))" -P cmake/Uninstall.cmake

# A Debian package, $(DEB_BUILD)/ammotune_VERSION_ARCH.deb, from a release build of its own.
deb:
	cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMMOTUNE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS) --target ammotune
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/ammotune_*.deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# clang-tidy on the program's sources (tui/, tui/term/, editor/), in parallel; any finding fails.
# The Windows sources (tui/win/, *_win.cpp) are checked with the Windows build's compile commands
# and mingw-w64's C++ headers, where that build exists.
WIN_SOURCES = ':(glob)tui/win/*.cpp' ':(glob)editor/*_win.cpp'
MINGW_INCLUDES = $(shell echo | x86_64-w64-mingw32-g++-posix -std=c++20 -xc++ -E -v - 2>&1 | \
  sed -n '/<...> search starts here/,/End of search list/p' | grep '^ ' | \
  grep -v -E 'gcc/x86_64-w64-mingw32/[^/]+/include(-fixed)?$$' | sed 's/^ */--extra-arg=-isystem/')
tidy: $(BUILD)/build.ninja
	@git ls-files 'tui/*.cpp' 'editor/*.cpp' ':(exclude,glob)tui/win/*.cpp' \
	  ':(exclude,glob)editor/*_win.cpp' | \
	  xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) \
	  --quiet --warnings-as-errors='*' >$(BUILD)/tidy.log 2>&1; s=$$?; \
	  if [ -e $(WIN_BUILD)/compile_commands.json ]; then \
	    git ls-files $(WIN_SOURCES) | xargs clang-tidy -p $(WIN_BUILD) $(MINGW_INCLUDES) \
	      --quiet --warnings-as-errors='*' >>$(BUILD)/tidy.log 2>&1 || s=1; \
	  else echo "tidy: the Windows sources skipped (make windows first)"; fi; \
	  grep -v 'warnings\? generated\.$$' $(BUILD)/tidy.log; \
	  if [ $$s -ne 0 ]; then echo "tidy: findings above"; exit 1; fi; echo "tidy: clean"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(WIN_BUILD)
