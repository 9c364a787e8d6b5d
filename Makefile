# Top-level entry points. Every target installs what it needs first.
BUILD ?= build
# The core alone, without Qt Widgets (forms, plug-in, mail window left out), built with clang and tested beside
# $(BUILD), so that both the core without widgets and the second compiler stay proven.
CORE_BUILD ?= $(BUILD)-core
CORE_COMPILERS ?= -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# The mail program of the demo (make run): thunderbird (the default when installed) or mailhost.
HOST ?=
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DTAVRILO_WERROR=ON
endif

# ccache, when installed, compiles each translation unit once for both builds: the directory a compile runs in
# stays out of its hash, so the same source with the same flags hits in the other build folder too.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true
LAUNCHER = $$(l=$$(command -v ccache) && echo "-DCMAKE_C_COMPILER_LAUNCHER=$$l -DCMAKE_CXX_COMPILER_LAUNCHER=$$l")

.PHONY: all deps configure build configure-core build-core test test-program run bench sanitize package fuzz format format-check clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(LAUNCHER) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

configure-core: deps
	@cmake -S . -B $(CORE_BUILD) $(LAUNCHER) $(CORE_COMPILERS) $(CMAKE_FLAGS) -DTAVRILO_GUI=OFF -DTAVRILO_BENCH=OFF >/dev/null

build-core: configure-core
	@cmake --build $(CORE_BUILD) -j $(JOBS)

# The whole program's tests, then the core's own build and its tests without the widgets.
test: test-program build-core
	cd $(CORE_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-program: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The demo builds quietly: the build's output goes to a log, shown only when the build fails.
run: configure
	@echo "run: building (the output goes to $(BUILD)/make-run-build.log)"
	@log="$(BUILD)/make-run-build.log"; \
	if ! cmake --build $(BUILD) -j $(JOBS) >"$$log" 2>&1; then \
	  cat "$$log"; echo "run: the build failed (its output is in $$log)." >&2; exit 1; \
	fi
	@BUILD=$(BUILD) HOST=$(HOST) bash scripts/run

bench: build
	@bash scripts/bench $(BUILD)

# The Debian package of the build (CPack): $(BUILD)/tavrilo_VERSION_ARCH.deb.
package: build
	@cmake --build $(BUILD) --target package
	@ls $(BUILD)/tavrilo_*.deb

sanitize:
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp $(MAKE) test-program BUILD=build-sanitize CMAKE_FLAGS="$(CMAKE_FLAGS) -DTAVRILO_SANITIZE=ON -DTAVRILO_BENCH=OFF"

# Every fuzz target for FUZZ_SECONDS each (clang and libFuzzer are installed when missing).
FUZZ_SECONDS ?= 60
fuzz: deps
	@bash tests/fuzz/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

# The sources in .clang-format's style: format rewrites them, format-check lists the files that differ.
format:
	@bash scripts/format

format-check:
	@bash scripts/format --check

clean:
	rm -rf $(BUILD) $(CORE_BUILD) build-sanitize
