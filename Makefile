# The two set-up commands: `make demo` and `make test`. Each installs what the
# machine lacks (scripts/install-deps), configures and builds as needed, so
# either one alone works on a fresh machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# How long `make fuzz` runs each fuzz target.
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)

# The developers' trees: warnings are errors there, and never in a packager's build.
CONFIGURE = cmake -G Ninja -DNOTICOR_WERROR=ON

# The order of the shuffled unit test run; `make test SEED=n` replays one.
ifndef SEED
SEED := $(shell shuf -i 1-99999 -n 1)
endif

.PHONY: all demo test build asan tsan clean bench demo-deps test-deps fuzz fuzz-build

all: build

# Installs what the machine lacks; with everything there they run no apt at all.
demo-deps:
	@scripts/install-deps demo
test-deps:
	@scripts/install-deps test

# Everything, tests and benchmarks included; a missing library stops the configure.
build: test-deps
	$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOTICOR_TESTS=ON -DNOTICOR_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

asan: test-deps
	$(CONFIGURE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNOTICOR_SANITIZE=ON -DNOTICOR_TESTS=ON -DNOTICOR_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The layers up to the session and the tests of their threads under
# ThreadSanitizer: the receive thread and a display's follower against the door's.
tsan: test-deps
	$(CONFIGURE) -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOTICOR_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)

# A local-mode session on a copy of the bundled sample configuration and news
# tree (deleting there leaves the samples alone), its NEWS files built first;
# it needs only what the program needs.
demo: demo-deps
	@test -f $(BUILD)/build.ninja || $(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target noticor
	rm -rf $(BUILD)/demo && cp -r examples $(BUILD)/demo
	cd $(BUILD)/demo && ../noticor /DAILY:noticor.cfg >/dev/null && ../noticor noticor.cfg

# The format and the lint come first: a file that drifts from .clang-format or a
# finding of .clang-tidy fails the run. ctest runs each unit test in a process of
# its own, so the whole unit binary also runs once in a random order, to catch a
# test that leaks into another.
test: build asan tsan
	scripts/check-format
	cmake --build $(BUILD) --target tidy -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)
	@echo "== unit tests in a random order, seed $(SEED) (replay: make test SEED=$(SEED))"
	$(BUILD)/noticor_tests --gtest_shuffle --gtest_random_seed=$(SEED) --gtest_brief=1

bench: build
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done

# The fuzz targets, built by clang in a tree of their own.
fuzz-build: test-deps
	$(CONFIGURE) -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DNOTICOR_FUZZ=ON -DNOTICOR_TESTS=OFF -DNOTICOR_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs each target for FUZZ_SECONDS, starting from its seeds in fuzz/corpus;
# what it finds goes to $(FUZZ_BUILD)/corpus, a failing input to $(FUZZ_BUILD)/crashes.
# The paths are whole: a target may work in a folder of its own.
FUZZ_DIR = $(abspath $(FUZZ_BUILD))
fuzz: fuzz-build
	@set -e; for fuzzer in $(FUZZ_DIR)/*_fuzz; do \
	  name=$$(basename $$fuzzer); \
	  mkdir -p $(FUZZ_DIR)/corpus/$$name $(FUZZ_DIR)/crashes; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/crashes/$$name- \
	    $(FUZZ_DIR)/corpus/$$name $(CURDIR)/fuzz/corpus/$$name 2>$(FUZZ_BUILD)/$$name.log \
	    || { tail -n 40 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	  grep -h "stat::number_of_executed_units" $(FUZZ_BUILD)/$$name.log | sed "s/^/   /"; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

# Installing like a Linux program: `make install PREFIX=/usr/local DESTDIR=/tmp/stage`
# puts the program, its manual page and the sample board under PREFIX (staged
# under DESTDIR when given); `make package` leaves the Debian package in $(BUILD).
PREFIX ?= /usr/local

.PHONY: install package

install:
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	$(if $(DESTDIR),DESTDIR="$(DESTDIR)") cmake --install $(BUILD) --prefix "$(PREFIX)"

package:
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack
