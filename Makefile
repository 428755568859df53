# Front door: `make run` builds the client alone and starts it; `make test`
# installs what is missing, builds everything and runs every test.
BUILD      ?= build
SAN_BUILD  ?= build-san
TSAN_BUILD ?= build-tsan
WIN_BUILD  ?= build-win
GENERATOR  := -G Ninja
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build client run test test-unit test-e2e san-build test-san tsan-build test-tsan windows win-build test-windows clean format

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The client and what it is made of (the layers' libraries, the asset
# generator), none of the tests or benchmarks: all that `make run` starts.
client: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tivalona

run: client
	@scripts/run-client $(BUILD)

# Everything: the main build with all unit and windowed tests, a clang
# build with AddressSanitizer + UndefinedBehaviorSanitizer that runs the unit
# tests again and the fuzz smoke runs, a clang build with ThreadSanitizer
# that runs the unit tests that start threads, and the Windows program's
# build with its tests under Wine. scripts/test-all runs the other builds
# beside the windowed tests, which mostly wait for the engine, and says how
# long each stage took.
test: build
	@scripts/test-all $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD)

san-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DTIVALONA_SANITIZE=ON -DTIVALONA_FUZZ=ON -DTIVALONA_BUILD_HOST=OFF >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)

test-san: san-build
	@cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|fuzz'

# The unit tests that start threads, under ThreadSanitizer: the task pool,
# the main thread's queue, answers from pool threads, the HTTP transfer
# thread and the client store run with their threads for real. Any report
# fails its test (halt_on_error), and nothing is suppressed.
tsan-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DTIVALONA_TSAN=ON -DTIVALONA_BUILD_HOST=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)

test-tsan: tsan-build
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 $(TSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(JOBS) -L unit

# The Windows program, cross-built with mingw-w64 against libraries built
# from Debian's sources (cached outside the build tree), its code generator
# taken from the Linux build.
windows: configure
	@cmake --build $(BUILD) --target embed_assets
	@$(MAKE) --no-print-directory win-build

# The same, once the Linux build's embed_assets is made; leaves that build
# alone, so that it can run beside its tests.
win-build:
	@scripts/install-deps --windows
	@prefix="$$(scripts/build-win-deps)" && \
	  cmake -S . -B $(WIN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTIVALONA_WIN_DEPS="$$prefix" \
	    -DTIVALONA_EMBED_ASSETS="$(abspath $(BUILD))/shell/assets/embed_assets" >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

# Its tests under Wine: the unit tests, and the window layer in real
# windows on Xvfb.
test-windows: windows
	@cd $(WIN_BUILD) && ctest --output-on-failure -j $(JOBS)

test-unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

test-e2e: build
	@cd $(BUILD) && ctest --output-on-failure -L e2e

# The Debian package of the production client (CPack), written to
# $(BUILD)/tivalona_<version>_<architecture>.deb; `make install` puts the
# same files under PREFIX, below DESTDIR when that is set.
PREFIX ?= /usr/local
.PHONY: package install
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tivalona tivalona-client tivalona_package_files
	@cd $(BUILD) && cpack -G DEB

install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tivalona tivalona-client tivalona_package_files
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --component client --strip

format:
	@find src shell tests -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD)
