# Front door: every target installs missing Debian packages, configures and builds with CMake.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
THREAD_SANITIZE_BUILD ?= build-thread-sanitize
BENCH_BUILD ?= build-bench
WEB_BUILD ?= build-web
PORT ?= 8000
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
PACKAGES ?= $(BUILD)
INSTALL_ROOT = $(if $(DESTDIR),$(abspath $(DESTDIR)))
# Warnings stop the build here, as in CI; make run WERROR=OFF builds past a newer compiler's
# new warnings. One setting for every target, so that make run and make test share one build.
WERROR ?= ON

.PHONY: all deps build run install uninstall package test test-sanitize test-thread-sanitize \
        bench bench-window web serve-web bench-web clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELMAR_APP=ON -DVELMAR_TESTS=ON -DVELMAR_SANITIZE=OFF \
	  -DVELMAR_WERROR=$(WERROR) -DVELMAR_WEB_BUILD=$(abspath $(WEB_BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# make run ARGS="--draw=layers --guard" passes options to the program.
run: build
	$(BUILD)/app/velmar_stable_fluids $(ARGS)

# The program, its manual page, menu entry and icon under $(DESTDIR)$(PREFIX).
# CMake's manifest lists the files without DESTDIR; $(BUILD)/installed-files.txt lists them where
# they were laid out, for make uninstall.
install: build
	DESTDIR="$(INSTALL_ROOT)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	awk -v root="$(INSTALL_ROOT)" '{ print root $$0 }' $(BUILD)/install_manifest.txt \
	  > $(BUILD)/installed-files.txt

# Removes what the last make install from $(BUILD) laid out.
uninstall:
	scripts/uninstall.sh $(BUILD)/installed-files.txt

# A Debian package of the same files in $(PACKAGES): apt install ./velmar-stable-fluids_*.deb
# CPack installs into a staging folder of its own, which rewrites the install manifest: the
# manifest of the last make install is kept aside meanwhile, so that make uninstall still
# removes what that install laid out.
package: build
	@manifest="$(BUILD)/install_manifest.txt"; \
	if [ -f "$$manifest" ]; then cp -p "$$manifest" "$$manifest.kept"; fi; \
	cpack --config $(BUILD)/CPackConfig.cmake -B "$(abspath $(PACKAGES))"; status=$$?; \
	if [ -f "$$manifest.kept" ]; then mv -f "$$manifest.kept" "$$manifest"; \
	else rm -f "$$manifest"; fi; exit $$status

# The web page in $(WEB_BUILD): a static folder for any web server. Debian's emscripten wants
# its own node modules, Debian's python3 first on PATH and its own prebuilt cache.
WEB_ENV = env -u EM_CACHE PATH=/usr/bin:$$PATH NODE_PATH=/usr/share/nodejs
web: deps
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELMAR_WERROR=$(WERROR)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page on http://127.0.0.1:$(PORT)/ for a look; Ctrl-C ends it.
serve-web: web
	@echo "The page: http://127.0.0.1:$(PORT)/"
	cd $(WEB_BUILD) && /usr/bin/python3 -m http.server --bind 127.0.0.1 $(PORT)

# The step in WASM under node against the desktop's scalar fast forms and its best lanes, and
# the page's frame in headless Chromium.
bench-web: web build
	$(WEB_ENV) node --no-experimental-fetch $(WEB_BUILD)/bench/step_timing.js
	$(BUILD)/bench/step_timing best portable
	/usr/bin/python3 bench/page_frame_bench.py $(WEB_BUILD)

# The page's tests (label web) need the web build beside this one.
test: build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_APP=ON -DVELMAR_TESTS=ON -DVELMAR_SANITIZE=ON \
	  -DVELMAR_WERROR=$(WERROR)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests that run worker threads again with ThreadSanitizer: runtime, kernels, the step on 1,
# 2 and 4 workers and the front end's logic; the worker threads of a launch share no cell
# unordered. The window tests (labels e2e and x11) are left to the plain and address-sanitizer
# runs: their own threads are the X server's and Mesa's, which this build does not instrument,
# and the program's workers run the same launches as the step tests here, some 50 times slower.
# They still run in this tree by hand, with patience to match: VELMAR_TEST_PATIENCE=10 ctest -L e2e.
# The window tests of --overlap (Overlap.*) run here all the same, alone: their step runs on
# a thread of the program's own beside the drawing, which only this build checks.
# The fuzz tests (label fuzz) run on one thread, and the install tests (label install) run make
# and dpkg; both are left out too, and so are the off-screen drawing tests (label gl), whose
# renderer threads are Mesa's again.
test-thread-sanitize: deps
	cmake -S . -B $(THREAD_SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_APP=ON -DVELMAR_TESTS=ON -DVELMAR_SANITIZE=OFF -DVELMAR_THREAD_SANITIZE=ON -DVELMAR_WINDOW_TEST_TIMEOUT=900 \
	  -DVELMAR_WERROR=$(WERROR)
	cmake --build $(THREAD_SANITIZE_BUILD) -j $(JOBS)
	cd $(THREAD_SANITIZE_BUILD) && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp $(TSAN_OPTIONS)" ctest --output-on-failure -j $(JOBS) -LE 'e2e|x11|gl|fuzz|install'
	cd $(THREAD_SANITIZE_BUILD) && VELMAR_TEST_PATIENCE=10 TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp $(TSAN_OPTIONS)" ctest --output-on-failure -R '^Overlap\.'

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELMAR_BENCH=ON -DVELMAR_TESTS=OFF -DVELMAR_APP=ON -DVELMAR_SANITIZE=OFF \
	  -DVELMAR_WERROR=$(WERROR)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/velmar_bench
	$(BENCH_BUILD)/bench/velmar_bench_sessions
	$(BENCH_BUILD)/bench/workers_bench
	if cmake --build $(BENCH_BUILD) --target help | grep -q python_bench; then \
	  cmake --build $(BENCH_BUILD) --target python_bench; fi

# Frame rate of the window under Xvfb: every drawing, interleaved, in one run, then the layers
# with and without a video; on another grid with make bench-window ARGS="--grid 254".
bench-window: build
	$(BUILD)/bench/window_bench $(ARGS)
	$(BUILD)/bench/video_window_bench $(ARGS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREAD_SANITIZE_BUILD) $(BENCH_BUILD) $(WEB_BUILD)
