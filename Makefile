# Dravik Orrel: `make install` builds the plug-in and installs it into ~/.vst3 (and the
# offline renderer into ~/.local/bin);
# `make test` builds and runs every test. Both set up what they need first.
# `make bench` runs the benchmarks; `make screenshot` writes docs/editor.png; `make plots`
# writes the measured response pictures into docs/.
SHELL := /bin/bash
CACHE ?= $(HOME)/.cache/dravik-orrel
JOBS ?= 2

export CCACHE_DIR ?= $(CACHE)/ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

CONFIGURE = cmake -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: bootstrap install test bench screenshot plots clean

bootstrap:
	@bash scripts/bootstrap.sh >/dev/null

build/release/build.ninja: | bootstrap
	$(CONFIGURE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DDRAVIK_BUILD_TESTS=ON

build/test/build.ninja: | bootstrap
	$(CONFIGURE) -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DDRAVIK_LOG_ASSERTIONS=ON

install: bootstrap build/release/build.ninja
	cmake --build build/release --target DravikOrrel_VST3 dravik_host dravik_render -j $(JOBS)
	bash scripts/install-bundle.sh build/release

test: bootstrap build/test/build.ninja
	cmake --build build/test -j $(JOBS)
	bash scripts/with-display.sh ctest --test-dir build/test --output-on-failure -j 1

bench: bootstrap build/release/build.ninja
	cmake --build build/release --target dravik_bench -j $(JOBS)
	build/release/bench/dravik_bench --benchmark_min_time=0.2

screenshot: bootstrap build/test/build.ninja
	bash scripts/screenshot.sh docs/editor.png

# Measures the built plug-in and draws its responses into docs/, through the renderer.
plots: bootstrap build/test/build.ninja
	cmake --build build/test --target DravikOrrel_VST3 dravik_render -j $(JOBS)
	for plot in response shush electronics; do \
		build/test/tools/dravik_render_artefacts/Release/dravik_render --plot-$$plot docs/$$plot.png \
			--plugin "build/test/DravikOrrel_artefacts/Release/VST3/Dravik Orrel.vst3" || exit 1; \
	done

clean:
	rm -rf build
