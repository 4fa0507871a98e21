# Dravik Orrel: `make install` builds the plug-in and installs it into ~/.vst3, ~/.lv2 and ~/.clap, and
# the standalone program and the offline renderer into ~/.local/bin (with a desktop menu entry),
# `make uninstall` removes them;
# `make test` builds and runs every test, then the unit, host and thread stress tests again under
# the address and undefined-behaviour sanitizers, and the thread stress test under the thread
# sanitizer, then each fuzz target for 30 s, then builds the release packages and checks them
# (`make check-package`), then the arm64 build under qemu against x86-64 (`make check-arm64`).
# Both set up what they need first.
# `make package` writes the Debian packages and the portable archive into dist/, for x86-64 and arm64.
# `make arm64` cross-compiles the shipped binaries for 64-bit Arm boards into build/arm64;
# `make package-arm64` packages them into dist/, `make check-package-arm64` checks those packages.
# `make fuzz FUZZ_SECONDS=…` runs each fuzz target (saved state, parameter texts, the VST3's entry points,
# the CLAP's state and event lists, the LV2's session, the LV2's window) that long.
# `make soak SOAK_SECONDS=…` runs the automation soak as long as wanted; `make bench` runs the
# benchmarks; `make screenshot` writes docs/editor.png; `make plots` writes the measured
# response pictures into docs/.
SHELL := /bin/bash
CACHE ?= $(HOME)/.cache/dravik-orrel
JOBS ?= 2

export CCACHE_DIR ?= $(CACHE)/ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

CONFIGURE = cmake -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: bootstrap bootstrap-arm64 install uninstall test package check-package soak fuzz bench screenshot plots clean arm64 \
	package-arm64 check-package-arm64 check-arm64

bootstrap:
	@bash scripts/bootstrap.sh >/dev/null

# The same, and what the arm64 build needs beside it: the cross compilers, qemu, Debian's arm64
# libraries.
bootstrap-arm64:
	@bash scripts/bootstrap.sh --arm64 >/dev/null

# The shipped build: no path of this machine in the binaries (the sources' and JUCE's
# folders are written relative), so the packages are the same wherever they are built. The
# maps make the output the same from any clone, so ccache leaves them out of its hash and a
# fresh clone still finds the objects another one compiled.
RELEASE_FLAGS = -ffile-prefix-map=$(CURDIR)/= -ffile-prefix-map=$(CACHE)/=
export CCACHE_IGNOREOPTIONS := -ffile-prefix-map=*
RELEASE = -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=ON \
	"-DCMAKE_CXX_FLAGS=$(RELEASE_FLAGS)" "-DCMAKE_C_FLAGS=$(RELEASE_FLAGS)"
build/release/build.ninja: | bootstrap
	$(CONFIGURE) -S . -B build/release $(RELEASE)

# The same release for 64-bit Arm boards (Raspberry Pi 4 and 5 class, Debian 12), cross-compiled
# with Debian's cross compilers against Debian's arm64 libraries (cmake/aarch64-linux-gnu.cmake).
# A CMAKE_CXX_FLAGS given here replaces the toolchain's, so the fused multiply-adds that GCC
# makes on AArch64 are turned off here too, as on x86-64. The programs the build runs, and the
# arm64 programs tried on this machine, run under qemu-aarch64-static.
ARM64_FLAGS = $(RELEASE_FLAGS) -ffp-contract=off
ARM64 = -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=ON \
	--toolchain $(CURDIR)/cmake/aarch64-linux-gnu.cmake \
	"-DCMAKE_CXX_FLAGS=$(ARM64_FLAGS)" "-DCMAKE_C_FLAGS=$(ARM64_FLAGS)"
ARM64_BUILT = DravikOrrel_VST3 dravik_lv2_dsp dravik_lv2_ui dravik_clap DravikOrrel_Standalone dravik_render dravik_lilv_host \
	dravik_clap_render dravik_tests
build/arm64/build.ninja: | bootstrap-arm64
	$(CONFIGURE) -S . -B build/arm64 $(ARM64)

# The arm64 build of what ships, and the hosts that try it under qemu; then its binaries are
# checked (AArch64, 16 KiB pages, no RPATH, Debian's libraries only).
# `bash scripts/compare-arm64.sh build/arm64 build/test` plays it under qemu against x86-64.
arm64: bootstrap-arm64 build/arm64/build.ninja
	cmake --build build/arm64 --target $(ARM64_BUILT) -j $(JOBS)
	bash packaging/check-arm64-binaries.sh build/arm64

# The same Debian packages and portable archive for arm64, from the arm64 build, into dist/ beside
# the x86-64 ones (dravik-orrel*_VERSION_arm64.deb, dravik-orrel-VERSION-linux-aarch64.tar.gz).
package-arm64: arm64
	bash packaging/build-packages.sh build/arm64 dist arm64

# The arm64 packages checked as the x86-64 ones are: lintian, each package's files, and their
# binaries as packaged (AArch64, 16 KiB pages, no RPATH, Debian's libraries only); then installed,
# used and removed on a clean arm64 Debian 12 chroot that runs through qemu (needs root).
check-package-arm64: package-arm64
	bash packaging/check-packages.sh build/arm64 dist arm64
	bash packaging/check-clean-system.sh build/arm64 dist arm64

# The arm64 packages and their checks, then the arm64 build played under qemu against the x86-64
# test build, sample for sample: the renderer, the LV2 with each factory preset, the golden renders
# (`make test` ends with this).
check-arm64: check-package-arm64 build/test/build.ninja
	cmake --build build/test --target dravik_tests dravik_render dravik_lilv_host DravikOrrel_VST3 dravik_lv2_dsp dravik_clap \
		dravik_clap_render -j $(JOBS)
	bash scripts/compare-arm64.sh build/arm64 build/test

build/test/build.ninja: | bootstrap
	$(CONFIGURE) -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DDRAVIK_LOG_ASSERTIONS=ON

# The sanitizer and fuzz builds check the plug-in's own code; the standalone program's audio
# devices stay out of them, which keeps their cold builds short.
PLUGIN_ONLY = -DDRAVIK_BUILD_STANDALONE=OFF

# The same tests once more with AddressSanitizer and UndefinedBehaviorSanitizer, at -O1 with
# frame pointers and line tables (-g1), which are what a report's stack reads; full debug
# information (local variables too) would make the cold build a quarter slower.
# Every check stops the run at its first report, except signed left shifts, which may be let
# pass by tests/sanitizers/ubsan.supp (it names the one frame and says why).
# The leak check does not follow the runtime into a plug-in's thread-local blocks
# (intercept_tls_get_addr=0): the runtimes of GCC 12 and clang 14 take such a block that
# happens to start 16 bytes into a page for one of glibc 2.18's, read a range from before it,
# and the leak check dies scanning that range after a test has passed (ASAN_LEAKS).
ASAN_LEAKS = detect_leaks=1:intercept_tls_get_addr=0
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize-recover=shift-base \
	-fno-omit-frame-pointer -g1 -O1 -DNDEBUG
build/asan/build.ninja: | bootstrap
	$(CONFIGURE) -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_LOG_ASSERTIONS=ON $(PLUGIN_ONLY) \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(SANITIZE)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(SANITIZE)" \
		"-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
		"-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
		"-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined"

# The thread stress test once more under ThreadSanitizer: every thread a host uses, at once.
# Only that test is built here, which keeps a cold build short.
THREADS = -fsanitize=thread -fno-omit-frame-pointer -g1 -O1 -DNDEBUG
build/tsan/build.ninja: | bootstrap
	$(CONFIGURE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_LOG_ASSERTIONS=ON $(PLUGIN_ONLY) \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(THREADS)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(THREADS)" \
		"-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"

# The libFuzzer targets, by Debian's clang-14, in a folder of their own where only they are
# built (tests/fuzz/CMakeLists.txt adds coverage and the address and undefined-behaviour
# sanitizers).
FUZZERS = dravik_state_fuzzer dravik_text_fuzzer dravik_vst3_fuzzer dravik_clap_fuzzer dravik_lv2_fuzzer \
	dravik_lv2_window_fuzzer
build/fuzz/build.ninja: | bootstrap
	$(CONFIGURE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_LOG_ASSERTIONS=ON $(PLUGIN_ONLY) \
		-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
		-DDRAVIK_BUILD_TESTS=OFF -DDRAVIK_BUILD_FUZZERS=ON \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-gline-tables-only -O1 -DNDEBUG" \
		"-DCMAKE_C_FLAGS_RELWITHDEBINFO=-gline-tables-only -O1 -DNDEBUG"

# The build installed from: the Release build unless told another (the install test installs
# what `make test` has already built, rather than building everything a second time).
INSTALL_FROM ?= build/release
install: bootstrap $(INSTALL_FROM)/build.ninja
	cmake --build $(INSTALL_FROM) --target DravikOrrel_VST3 dravik_lv2_dsp dravik_clap DravikOrrel_Standalone dravik_host \
		dravik_render -j $(JOBS)
	bash scripts/install-bundle.sh $(INSTALL_FROM)

# Removes exactly what `make install` put down, and the folders it made for them if they
# hold nothing else now.
uninstall:
	bash scripts/uninstall.sh

test: bootstrap build/test/build.ninja build/asan/build.ninja build/tsan/build.ninja build/fuzz/build.ninja
	cmake --build build/test -j $(JOBS)
	bash scripts/with-display.sh ctest --test-dir build/test --output-on-failure -j 1
	cmake --build build/asan --target dravik_tests dravik_lv2_tests dravik_host_tests dravik_vst3_tests dravik_clap_tests \
		dravik_stress_tests -j $(JOBS)
	ASAN_OPTIONS=$(ASAN_LEAKS) \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp \
		bash scripts/with-display.sh ctest --test-dir build/asan --output-on-failure -j 1 -L "unit|host|stress"
	cmake --build build/tsan --target dravik_stress_tests -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		bash scripts/with-display.sh ctest --test-dir build/tsan --output-on-failure -j 1 -L stress
	cmake --build build/fuzz --target $(FUZZERS) -j $(JOBS)
	bash scripts/run-fuzzers.sh build/fuzz 30
	$(MAKE) --no-print-directory check-package check-arm64

# The release from the Release build: the Debian packages dravik-orrel-vst3, -lv2, -clap, -standalone,
# -cli and the dravik-orrel metapackage, and dravik-orrel-VERSION-linux-x86_64.tar.gz with its
# install.sh, all in dist/, beside the same for arm64 (package-arm64, made first). A Release tree
# configured before the shipped flags is configured again.
PACKAGED = DravikOrrel_VST3 dravik_lv2_dsp dravik_clap DravikOrrel_Standalone dravik_render
package: bootstrap build/release/build.ninja package-arm64
	@grep -qF -- '-ffile-prefix-map=$(CURDIR)/=' build/release/CMakeCache.txt || $(CONFIGURE) -S . -B build/release $(RELEASE)
	cmake --build build/release --target $(PACKAGED) -j $(JOBS)
	bash packaging/build-packages.sh build/release dist

# lintian, each package's files and binaries; the archive's install.sh in a scratch home; the
# packages installed, used and removed on a clean Debian 12 chroot (needs root).
check-package: package
	bash packaging/check-packages.sh build/release dist
	bash packaging/check-archive.sh dist
	bash packaging/check-clean-system.sh build/release dist

# Each fuzz target for as long as wanted (make test runs each for 30 s).
FUZZ_SECONDS ?= 300
fuzz: bootstrap build/fuzz/build.ninja
	cmake --build build/fuzz --target $(FUZZERS) -j $(JOBS)
	bash scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# The automation soak for as long as wanted (make test runs it for 30 s).
SOAK_SECONDS ?= 600
soak: bootstrap build/test/build.ninja
	cmake --build build/test --target dravik_soak_tests -j $(JOBS)
	DRAVIK_SOAK_SECONDS=$(SOAK_SECONDS) build/test/tests/dravik_soak_tests

bench: bootstrap build/release/build.ninja
	cmake --build build/release --target dravik_bench -j $(JOBS)
	build/release/bench/dravik_bench --benchmark_min_time=0.2

# The window at 100 % and at 200 %, each opened as a new window opens at the default zoom
# kept in a configuration folder of the shot's own (the user's own settings play no part).
screenshot: bootstrap build/test/build.ninja
	config=$$(mktemp -d) && mkdir -p "$$config/Dravik Orrel" && \
	XDG_CONFIG_HOME="$$config" bash scripts/screenshot.sh docs/editor.png && \
	printf '<PROPERTIES><VALUE name="zoom" val="200"/></PROPERTIES>\n' > "$$config/Dravik Orrel/window.settings" && \
	XDG_CONFIG_HOME="$$config" SKIP_BUILD=1 bash scripts/screenshot.sh docs/editor-200.png; \
	status=$$?; rm -rf "$$config"; exit $$status

# Measures the built plug-in and draws its responses into docs/, through the renderer.
plots: bootstrap build/test/build.ninja
	cmake --build build/test --target DravikOrrel_VST3 dravik_render -j $(JOBS)
	for plot in response shush electronics drivers; do \
		build/test/tools/dravik_render_artefacts/Release/dravik_render --plot-$$plot docs/$$plot.png \
			--plugin "build/test/DravikOrrel_artefacts/Release/VST3/Dravik Orrel.vst3" || exit 1; \
	done

clean:
	rm -rf build
