# The front door. `make run` plays the show here; `make test` runs every test.
# `make web` puts the web page, ready to serve, in build/web. `make install` installs under
# PREFIX (/usr/local), into DESTDIR when set, and `make uninstall` removes it; `make deb` builds a
# Debian package in DEB_DIR.
# `make bench` measures the show against other ways of drawing it, `make callgrind` counts the
# instructions of one marquee frame, `make valgrind` runs the show, three telnet calls and a door
# call under memcheck; `make fuzz` runs the fuzz targets for FUZZ_SECONDS each
# (FUZZ_JOBS of them side by side).
# All install what is missing first, so they work on a fresh Debian machine.
# The output is kept to what a person reads: no make directory chatter, no line per compiled file
# (warnings and errors in full), no line per passing test (failures in full).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
TEST_DIR := build/test
SANITIZE_DIR := build/sanitize
BENCH_DIR := build/bench
BENCH_RUNS ?= 3
BENCH_COLOUR ?= truecolor
BENCH_ONLY ?=
CALLGRIND_DIR := build/callgrind
VALGRIND_DIR := build/valgrind
PREFIX ?= /usr/local
DEB_DIR ?= build/deb
BENCH_CALLERS ?= 1000
FUZZ_DIR := build/fuzz
WEB_DIR := build/web
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 1
QUIET_CMAKE := -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF

MAKEFLAGS += --no-print-directory

.PHONY: run test web bench callgrind valgrind fuzz build install uninstall deb clean format

run:
	@scripts/install-deps.sh run
	@echo "make run: building bbs-ad in $(RELEASE_DIR)"
	@cmake -S . -B $(RELEASE_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target bbs-ad
	@cd art && ../$(RELEASE_DIR)/bbs-ad

build:
	@scripts/install-deps.sh run
	@cmake -S . -B $(RELEASE_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

# The web page and the xterm.js files it loads, in one folder for `websockify --web`.
web:
	@scripts/install-deps.sh web
	@scripts/build-web.sh $(WEB_DIR)
	@echo "make web: the page is in $(WEB_DIR)"

# What goes where: cmake/install.cmake.
install:
	@scripts/install-deps.sh run
	@scripts/install-deps.sh web
	@cmake -S . -B $(RELEASE_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)" --strip

# What make install put in place, as its manifest lists it; the sysop's own files stay.
uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall.sh $(RELEASE_DIR)/install_manifest.txt

# bbs-ad_VERSION_ARCH.deb in DEB_DIR, installed under /usr: apt-get install ./bbs-ad_....deb
deb:
	@scripts/install-deps.sh deb
	@scripts/install-deps.sh web
	@cmake -S . -B $(DEB_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(DEB_DIR) -j $(JOBS) --target bbs-ad
	@cd $(DEB_DIR) && cpack -G DEB | grep 'package:'

# The benchmark: every contender plays the whole show $(BENCH_RUNS) times (about 95 s a round),
# then the slow-link table, five telnet calls side by side (under a minute), then the load table,
# $(BENCH_CALLERS) callers at once (about 90 s). BENCH_ONLY=pages, starts, slow-link or callers
# runs that table alone (after the table of pages, which plays nothing).
# Figures on standard output; frames.csv and the frame plot in $(BENCH_DIR).
bench:
	@scripts/install-deps.sh bench
	@cmake -S . -B $(BENCH_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=Release -DBBS_AD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target bbs-ad-bench
	@$(BENCH_DIR)/bench/bbs-ad-bench --runs $(BENCH_RUNS) --colour $(BENCH_COLOUR) \
		--callers $(BENCH_CALLERS) --csv $(BENCH_DIR)/frames.csv --plot $(BENCH_DIR)/bench-frames.png \
		$(if $(BENCH_ONLY),--only-$(BENCH_ONLY))

# The user-space instructions of one marquee frame, counted by callgrind in a release build (the
# whole show is played once, about 18 s). The profile is left in $(CALLGRIND_DIR).
callgrind:
	@scripts/install-deps.sh callgrind
	@cmake -S . -B $(CALLGRIND_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g >/dev/null
	@cmake --build $(CALLGRIND_DIR) -j $(JOBS) --target bbs-ad
	@bench/callgrind_frame.sh $(CALLGRIND_DIR)/bbs-ad $(CALLGRIND_DIR)/callgrind.marquee.out

# The show in a terminal, three telnet calls at once and a door call under valgrind's memcheck,
# from an optimised build linked dynamically (valgrind cannot follow a static program's
# allocations): each must end with no error. `make test` runs the same tests.
valgrind:
	@scripts/install-deps.sh test
	@cmake -S . -B $(VALGRIND_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBBS_AD_STATIC=OFF \
		-DBBS_AD_TESTS=ON >/dev/null
	@cmake --build $(VALGRIND_DIR) -j $(JOBS) --target bbs_ad_tests
	@cd $(VALGRIND_DIR) && ctest -R '^UnderValgrind[.]' -j 3 --output-on-failure

# The whole suite twice: as built for use, then with every part, the program included, under
# AddressSanitizer and UndefinedBehaviorSanitizer, so a memory fault fails the run. Ends on one
# line with the counts of both runs.
test:
	@scripts/install-deps.sh test
	@echo "make test: building in $(TEST_DIR)"
	@cmake -S . -B $(TEST_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBBS_AD_WERROR=ON \
		-DBBS_AD_TESTS=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@echo "make test: running the tests in $(TEST_DIR)"
	@scripts/run-tests.sh $(TEST_DIR) $(JOBS) ""
	@echo "make test: building in $(SANITIZE_DIR), under the sanitizers"
	@cmake -S . -B $(SANITIZE_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBBS_AD_WERROR=ON \
		-DBBS_AD_TESTS=ON -DBBS_AD_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@echo "make test: running the tests in $(SANITIZE_DIR)"
	@ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1 UBSAN_OPTIONS=print_stacktrace=1 \
		scripts/run-tests.sh $(SANITIZE_DIR) $(JOBS) "under the sanitizers," $(TEST_DIR)

# The libFuzzer targets, built with clang and the sanitizers. Inputs that fail are kept in
# fuzz/regressions/ for `make test` to replay; the final statistics go to build/fuzz-summary.txt.
fuzz:
	@scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_DIR) $(QUIET_CMAKE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBBS_AD_WERROR=ON -DBBS_AD_FUZZ=ON \
		-DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target keyboard_fuzz screen_image_fuzz screen_output_fuzz telnet_input_fuzz \
		drop_file_fuzz ans_art_fuzz xbin_art_fuzz sauce_fuzz ad_file_fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_TARGETS="$(FUZZ_TARGETS)" scripts/fuzz.sh $(FUZZ_DIR)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
