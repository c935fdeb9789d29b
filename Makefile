# Front door: every target installs what is missing, then builds with CMake.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# Builds and test runs print warnings, errors and summaries only.
QUIET = $(CURDIR)/scripts/quiet.sh
MAKEFLAGS += --no-print-directory

.PHONY: all deps test-deps build test demo install bench test-sanitize fuzz leak-check format-check clean

all: build

deps:
	@scripts/install-deps.sh build

# ffmpeg and GNU parallel, for the video and splitting tests.
test-deps:
	@scripts/install-deps.sh build test

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@$(QUIET) cmake --build $(BUILD) -j$(JOBS)

test: build test-deps
	@cd $(BUILD) && OMP_NUM_THREADS=1 $(QUIET) ctest --output-on-failure -j$(JOBS)

demo: build
	@$(BUILD)/trel info -e 'trelreadpic()'
	@mkdir -p out
	@$(BUILD)/trel render --quiet -y -o out/rose.png -e 'trelreadpic()'
	@echo "wrote out/rose.png"

# bin/trel, lib/trel/libtrel.so and share/man/man1/trel.1 under PREFIX;
# trel finds the plug-in there from its own place.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX) >/dev/null
	@echo "installed $(PREFIX)/bin/trel, $(PREFIX)/lib/trel/libtrel.so and $(PREFIX)/share/man/man1/trel.1"

# Speed and memory against ffmpeg and the library itself; report in
# $(BUILD)/bench/report.md. BENCH_FLAGS: e.g. --reps 5, --quick.
bench:
	@scripts/install-deps.sh build bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREL_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@$(QUIET) cmake --build $(BUILD) -j$(JOBS)
	@python3 bench/run.py --build $(BUILD) $(BENCH_FLAGS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer; the
# plug-in and the trel children run instrumented too. Suppressions for the
# image library's own reports, each with its reason: tests/lsan.supp.
SAN_BUILD ?= build-sanitize
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1:fast_unwind_on_malloc=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	OMP_NUM_THREADS=1
test-sanitize: deps test-deps
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREL_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@$(QUIET) cmake --build $(SAN_BUILD) -j$(JOBS)
	@cd $(SAN_BUILD) && $(SAN_ENV) $(QUIET) ctest --output-on-failure -j$(JOBS)

# libFuzzer targets, each run FUZZ_SECONDS from the seed corpus in
# tests/fuzz/corpus/<target>; what a run adds stays in build-fuzz/corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = fuzz_script fuzz_arguments fuzz_name_pattern fuzz_label fuzz_bridge fuzz_gif_walk fuzz_opened_name fuzz_direct_read
fuzz:
	@scripts/install-deps.sh build fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DTREL_FUZZ=ON -DTREL_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets
	@set -e; for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes/$$t; \
		echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
		OMP_NUM_THREADS=1 $(FUZZ_BUILD)/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
			-timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
			-artifact_prefix=$(FUZZ_BUILD)/crashes/$$t/ \
			$(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t 2>$(FUZZ_BUILD)/$$t.log \
			|| { tail -40 $(FUZZ_BUILD)/$$t.log; exit 1; }; \
		grep -h "^Done" $(FUZZ_BUILD)/$$t.log || true; \
	done

# 300 frame requests over the four functions under valgrind's memcheck:
# no leak and no invalid access.
leak-check: build
	@scripts/install-deps.sh leak
	@cmake --build $(BUILD) -j$(JOBS) --target leak_driver
	@OMP_NUM_THREADS=1 valgrind --quiet --error-exitcode=3 --leak-check=full \
		--errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
		--track-origins=yes $(BUILD)/tests/reliability/leak_driver
	@echo "leak-check: no leak, no invalid access"

# Every C and C++ file of the tree as the style file wants it; names the
# files that are not.
format-check:
	@scripts/install-deps.sh format
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@echo "format-check: every file is formatted"

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench out
