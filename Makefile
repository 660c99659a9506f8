# The commands of the README. Each installs what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
# The architecture `make package` builds for: this machine's, or another that has a toolchain file
# dist/toolchain-ARCH.cmake (arm64: cross-built, see there), into a build folder of its own.
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
ARCH ?= $(HOST_ARCH)
PRODUCT_BUILD ?= build-product
RUN_BUILD  ?= build-run
PROTOCOL   ?= 1.9
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The programs alone, without the tests, GoogleTest and Google Benchmark.
PROGRAMS_ONLY = -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
# Debian's compile and link flags for architecture $(1), with every hardening feature (fortify,
# stack protector, -z relro -z now, PIE), as Debian builds its own packages. CMake reads no
# CPPFLAGS, so they go with the compiler's flags.
DEB_FLAG = $(shell DEB_HOST_ARCH=$(1) DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(2))
DEBIAN_FLAGS = -DCMAKE_CXX_FLAGS="$(call DEB_FLAG,$(1),CPPFLAGS) $(call DEB_FLAG,$(1),CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(call DEB_FLAG,$(1),LDFLAGS)"
FUZZ_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARET_FUZZ=ON -DLUMARET_BENCH=OFF
# Tests never need a screen; `make run` and `make demo` use whatever the session has.
TEST_ENV = QT_QPA_PLATFORM=offscreen

.PHONY: all deps build test test-plain test-asan test-fuzz-build fuzz-replay test-product test-arm64 \
  check-format check-tidy bench measure-delivery fuzz run demo soak package clean settings-doc

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Every test, then every test again with AddressSanitizer and UndefinedBehaviorSanitizer; after
# each run, one line for every suite that was skipped, with its reason (tests/list-skipped). The
# benchmarks (in the plain build) are built, not run, and the fuzz targets replay their seeds once,
# so neither rots;
# so are the programs alone, without GoogleTest and Google Benchmark. The product's code must
# pass clang-format and clang-tidy with no finding. The arm64 package is cross-built and its
# programs run under emulation. The sanitizer run comes last, so the run ends on its test summary.
test: deps check-format test-plain check-tidy fuzz-replay test-product test-arm64 test-asan

# The style checks cover the product's code: src/ and tools/.
STYLE_FILES = $(shell find src tools -name '*.cpp' -o -name '*.h')

check-format:
	@clang-format --dry-run -Werror $(STYLE_FILES)

# On the plain build's compile commands; the findings alone are shown.
check-tidy:
	@run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet '^$(CURDIR)/(src|tools)/' >$(BUILD)/clang-tidy.log 2>&1 \
	  || { sed 's/\x1b\[[0-9;]*m//g' $(BUILD)/clang-tidy.log | grep -E '(error|warning):' | sort -u; \
	       echo "clang-tidy: findings above (all of them in $(BUILD)/clang-tidy.log)" >&2; exit 1; }

# Built for /usr with Debian's flags, as the package is, so that the install test also checks the
# package with lintian and hardening-check.
test-plain:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DLUMARET_WERROR=ON -DLUMARET_BENCH=ON -DCMAKE_INSTALL_PREFIX=/usr \
	  $(call DEBIAN_FLAGS,$(HOST_ARCH))
	cmake --build $(BUILD) -j $(JOBS)
	$(TEST_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300; \
	  status=$$?; tests/list-skipped $(BUILD); exit $$status

test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMARET_SANITIZE=ON -DLUMARET_WERROR=ON -DLUMARET_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(TEST_ENV) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600; \
	  status=$$?; tests/list-skipped $(ASAN_BUILD); exit $$status

test-product:
	cmake -S . -B $(PRODUCT_BUILD) $(CMAKE_FLAGS) -DLUMARET_WERROR=ON $(PROGRAMS_ONLY)
	cmake --build $(PRODUCT_BUILD) -j $(JOBS)

# The arm64 package (the programs alone, cross-built), its programs run under qemu-user beside the
# plain build's.
test-arm64: test-plain
	$(MAKE) --no-print-directory package ARCH=arm64 PACKAGE_BUILD=$(PACKAGE_BUILD)
	$(TEST_ENV) tests/dist/arm64_test.sh $(BUILD) $(PACKAGE_BUILD)-arm64

test-fuzz-build:
	$(FUZZ_CONFIGURE) -DLUMARET_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

# The sample settings file and the settings parts of README.md and the manual page, written from
# src/common/settings_table.h; run after changing the table.
settings-doc: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target settings-doc

# Each fuzz target once over its seeds in fuzz/corpus/, as a test (the fuzz build's only tests).
fuzz-replay: test-fuzz-build
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -R '_fuzzer_seeds$$'

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run $(BENCH_BUILD)

# The real proxy timed end to end on a pseudo-terminal (needs the corpus, see tools/measure-delivery).
measure-delivery: build
	tools/measure-delivery $(BUILD)

fuzz: deps
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian package, built for /usr from the programs alone with Debian's flags, left here as
# lumaret_VERSION_ARCH.deb; ARCH=arm64 cross-builds it (scripts/install-deps arm64 brings the
# cross toolchain, the arm64 libraries and qemu-user).
ifeq ($(ARCH),$(HOST_ARCH))
PACKAGE_DIR = $(PACKAGE_BUILD)
else
PACKAGE_DIR = $(PACKAGE_BUILD)-$(ARCH)
CROSS_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/dist/toolchain-$(ARCH).cmake
endif
package: deps
ifneq ($(ARCH),$(HOST_ARCH))
	@scripts/install-deps $(ARCH)
endif
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DLUMARET_BENCH=OFF $(PROGRAMS_ONLY) $(CROSS_FLAGS) $(call DEBIAN_FLAGS,$(ARCH))
	cmake --build $(PACKAGE_DIR) -j $(JOBS) --target package
	cp $(PACKAGE_DIR)/lumaret_*_$(ARCH).deb .

# The programs alone, in a build folder of their own, so the first run does not wait for the tests.
run: deps
	cmake -S . -B $(RUN_BUILD) $(CMAKE_FLAGS) $(PROGRAMS_ONLY)
	cmake --build $(RUN_BUILD) -j $(JOBS)
	tools/run-proxy $(RUN_BUILD) $(PROTOCOL)

# The programs alone too, in the same folder as `make run`.
demo: deps
	cmake -S . -B $(RUN_BUILD) $(CMAKE_FLAGS) $(PROGRAMS_ONLY)
	cmake --build $(RUN_BUILD) -j $(JOBS)
	tools/demo $(RUN_BUILD)

soak: build
	tools/soak $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(PACKAGE_BUILD)-arm64 \
	  $(PRODUCT_BUILD) $(RUN_BUILD) lumaret_*.deb
