# A thin front end to CMake. `make demo` and `make test` are all a new machine needs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 30
CMAKE_FLAGS ?=

.PHONY: all build test demo asan fuzz bench install screenshot format tidy clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	mkdir -p $(BUILD)/demo
	[ -e $(BUILD)/demo/DOOM.EXE ] || $(BUILD)/mkdemo $(BUILD)/demo/DOOM.EXE
	cd $(BUILD)/demo && ../ammotune

asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAMMOTUNE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz targets, built with clang and run side by side for FUZZ_SECONDS each, every one on a
# fresh scratch copy of its seed corpus in $(FUZZ_BUILD), so nothing is written into the tree.
# Crashes and broken properties are kept as $(FUZZ_BUILD)/fuzz-run/TARGET/crash-*; any fails.
FUZZ_TARGETS := keys lineeditor entry
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DAMMOTUNE_FUZZ=ON \
	  -DAMMOTUNE_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@pids=; for t in $(FUZZ_TARGETS); do \
	  run=$(FUZZ_BUILD)/fuzz-run/$$t; rm -rf $$run; mkdir -p $$run/corpus; \
	  cp fuzz/corpus/$$t/* $$run/corpus/; \
	  case $$t in keys) len=1024;; lineeditor) len=8192;; *) len=4096;; esac; \
	  $(FUZZ_BUILD)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=$$len -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=$$run/ $$run/corpus >$$run/log 2>&1 & \
	  pids="$$pids $$!"; \
	done; \
	failed=; set -- $(FUZZ_TARGETS); for p in $$pids; do \
	  wait $$p || failed="$$failed $$1"; \
	  echo "fuzz $$1: $$(grep -h -E 'stat::number_of_executed_units|property broken|ERROR:' \
	    $(FUZZ_BUILD)/fuzz-run/$$1/log | tr '\n' ' ')"; \
	  shift; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz: failed:$$failed (see $(FUZZ_BUILD)/fuzz-run/)"; exit 1; fi

# The real program's figures in an 80 x 50 tmux pane (bench/run.sh), then the renderer and key
# decoder micro-benchmarks; built as `make` builds, so the figures are those of the shipped binary.
bench:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DAMMOTUNE_BENCH=ON -DAMMOTUNE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)/ammotune $(BENCH_BUILD)/mkdemo $(BENCH_BUILD)/bench/ammotune_floor
	$(BENCH_BUILD)/bench/ammotune_bench

# The README's pictures, taken from the real program in an 80 x 50 tmux pane.
screenshot: build
	tools/screenshot.sh $(BUILD)/ammotune $(BUILD)/mkdemo $(BUILD)/ansi2svg docs

# PREFIX is given at install time, so it holds even when $(BUILD) was configured with another;
# DESTDIR (staged installs, packaging) is handed to cmake --install through the environment.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

tidy: $(BUILD)/build.ninja
	clang-tidy -p $(BUILD) --quiet $$(git ls-files 'tui/*.cpp' 'editor/*.cpp')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
