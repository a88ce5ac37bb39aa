# retroview: the two set-up commands (make demo, make test) and the other chores.
BUILD ?= build
SANBUILD ?= build-asan
FUZZBUILD ?= build-fuzz
DEMO ?= demo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build demo demo-files test test-release test-sanitized fuzz bench install uninstall deb screenshots clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

demo-files: build
	@$(BUILD)/tools/retroview-make-demo $(DEMO)

demo: demo-files
	$(BUILD)/src/retroview $(DEMO)

# Every test twice: the release build, and the build under AddressSanitizer and
# UndefinedBehaviorSanitizer with LeakSanitizer at exit.
test: test-release test-sanitized

test-release: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 600

test-sanitized: deps
	@cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DRETROVIEW_SANITIZE=ON -DRETROVIEW_BENCH=OFF >/dev/null
	@cmake --build $(SANBUILD) -j$(JOBS)
	@cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j$(JOBS) --timeout 900

fuzz: deps
	@CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETROVIEW_FUZZ=ON -DRETROVIEW_TESTS=OFF -DRETROVIEW_BENCH=OFF >/dev/null
	@cmake --build $(FUZZBUILD) -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then xargs -r rm -fv < $(BUILD)/install_manifest.txt; fi

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD)

deb: build
	@cd $(BUILD) && cpack -G DEB
