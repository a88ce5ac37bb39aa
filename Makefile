# retroview: the two set-up commands (make demo, make test) and the other chores.
BUILD ?= build
SANBUILD ?= build-asan
FUZZBUILD ?= build-fuzz
WEBBUILD ?= build-web
DEMO ?= demo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps program build demo demo-files test test-release test-sanitized fuzz bench install uninstall deb screenshots clean web

# No "Entering directory" lines from the builds below.
MAKEFLAGS += --no-print-directory

configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null

all: build

# Every package of every group (scripts/install-deps.sh names them).
deps:
	@scripts/install-deps.sh

# The program, its manual page and the demo maker, with only the packages they need: what
# make demo, make install and make deb use. The tests and benchmarks come with make build.
program:
	@scripts/install-deps.sh demo
	@$(configure)
	@cmake --build $(BUILD) -j$(JOBS) --target rv_program

build:
	@scripts/install-deps.sh test
	@$(configure)
	@cmake --build $(BUILD) -j$(JOBS)

demo-files: program
	@$(BUILD)/tools/retroview-make-demo $(DEMO)

demo: demo-files
	$(BUILD)/src/retroview $(DEMO)

# Every test twice: the release build, and the build under AddressSanitizer and
# UndefinedBehaviorSanitizer with LeakSanitizer at exit. Each shows only what fails and a short
# summary; the whole output is kept in the build folder, in build.log and test.log
# (scripts/run-tests.sh).
test: test-release test-sanitized

test-release:
	@scripts/install-deps.sh test
	@$(configure)
	@scripts/run-tests.sh release $(BUILD) $(JOBS) 600

test-sanitized:
	@scripts/install-deps.sh test
	@cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DRETROVIEW_SANITIZE=ON -DRETROVIEW_BENCH=OFF >/dev/null
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		scripts/run-tests.sh sanitized $(SANBUILD) $(JOBS) 900

fuzz:
	@scripts/install-deps.sh fuzz
	@CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETROVIEW_FUZZ=ON -DRETROVIEW_TESTS=OFF -DRETROVIEW_BENCH=OFF >/dev/null
	@cmake --build $(FUZZBUILD) -j$(JOBS)

# The page (build-web/index.html, retroview.js, retroview.wasm, demo.pack) for any static web
# server (scripts/build-web.sh). Its C libraries are built from Debian's sources once
# (scripts/build-web-deps.sh); the demo folder is the native demo maker's.
web: program
	@scripts/install-deps.sh web
	@scripts/build-web.sh $(BUILD) $(WEBBUILD) $(JOBS)

bench: build
	@scripts/install-deps.sh bench
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

# The program, its window module, manual page, desktop entry, MIME type and icon under PREFIX
# (default /usr/local), the program stripped of its debugging information; a DESTDIR
# given stages them below it. What went where is kept in $(BUILD)/install_manifest.txt, with the
# DESTDIR put in front (cmake leaves it out), so that the list names the files as they lie.
# Installed in place (no DESTDIR), the desktop's lists of MIME types and of the programs that open
# them are brought up to date, where their tools are there; a package's are by dpkg's triggers.
refresh_desktop = if [ -z "$(DESTDIR)" ]; then \
		if command -v update-mime-database >/dev/null; then update-mime-database $(PREFIX)/share/mime; fi; \
		if command -v update-desktop-database >/dev/null; then update-desktop-database -q $(PREFIX)/share/applications; fi; \
	fi

install: program
	@cmake --install $(BUILD) --prefix $(PREFIX) --strip
	@if [ -n "$(DESTDIR)" ]; then sed -i 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt; fi
	@$(refresh_desktop)

# Takes away the files of the last install from this build, by its list; directories stay, since
# others may use them.
uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then \
		xargs -r -d '\n' rm -fv < $(BUILD)/install_manifest.txt; \
		$(refresh_desktop); \
	else \
		echo "nothing to uninstall: $(BUILD)/install_manifest.txt is missing (make install writes it)"; \
	fi

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD) $(WEBBUILD)

# The Debian package: $(BUILD)/retroview_<version>_<architecture>.deb.
# MAINTAINER="Name <address>" names the package's maintainer (see cmake/packaging.cmake).
deb: program
	@scripts/install-deps.sh deb
	@if [ -n "$(MAINTAINER)" ]; then cmake -S . -B $(BUILD) -DRETROVIEW_MAINTAINER="$(MAINTAINER)" >/dev/null; fi
	@cd $(BUILD) && cpack -G DEB

# The README's pictures, docs/screenshots/*.png, made again from the demo folder.
screenshots: program
	@BUILD=$(BUILD) scripts/screenshots.sh
