# Front door: every target installs what is missing, then builds with CMake.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build test demo bench test-sanitize fuzz clean

all: build

deps:
	@scripts/install-deps.sh build

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	@cd $(BUILD) && OMP_NUM_THREADS=1 ctest --output-on-failure -j$(JOBS)

demo: build
	@$(BUILD)/trel info -e 'trelreadpic()'
	@mkdir -p out
	@$(BUILD)/trel render --quiet -o out/rose.png -e 'trelreadpic()'
	@echo "wrote out/rose.png"

# Speed and memory against ffmpeg and the library itself; report in
# $(BUILD)/bench/report.md. BENCH_FLAGS: e.g. --reps 5, --quick.
bench:
	@scripts/install-deps.sh build bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREL_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)
	@python3 bench/run.py --build $(BUILD) $(BENCH_FLAGS)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench out
