# The README's two set-up commands are `make play` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: deps configure build play test test-asan bench fuzz format clean install package web

# The first target: plain `make` installs what is missing and builds.
build: configure
	cmake --build $(BUILD) -j $(JOBS)
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

play: build
	scripts/play $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEPO_SANITIZE=ON -DZEPO_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 900

# The game for the browser, with Debian's Emscripten: $(WEB_BUILD)/site holds
# the page, its script, module and pictures (served by zepo-roomd --web-root).
WEB_BUILD ?= build-web
web:
	@scripts/install-deps web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

# zepo, zepo-roomd and zepo-sim in $(PREFIX)/bin, the pictures in
# $(PREFIX)/share/zepo, the desktop entry and icons.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages zepo and zepo-roomd, in $(BUILD)/packages, checked by lintian.
package: build
	@scripts/install-deps package
	cd $(BUILD) && cpack -G DEB -B packages
	lintian --info $(BUILD)/packages/*.deb

bench: build
	scripts/bench $(BUILD)

# The room server's frame decoder and room operations under libFuzzer (clang).
fuzz:
	@scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPO_FUZZ=ON -DZEPO_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target room_fuzz
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	find . -path ./$(BUILD) -prune -o -path ./$(ASAN_BUILD) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
