# Front door: `make run` builds and starts the client; `make test` installs
# what is missing, builds everything and runs every test.
BUILD      ?= build
SAN_BUILD  ?= build-san
GENERATOR  := -G Ninja
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build run test test-unit test-e2e test-san clean format

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-client $(BUILD)

# Everything: the main build with all unit and windowed tests, then a clang
# build with AddressSanitizer + UndefinedBehaviorSanitizer that runs the unit
# tests again and the fuzz smoke runs.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e
	@cd $(BUILD) && ctest --output-on-failure -L e2e
	@$(MAKE) --no-print-directory test-san

test-san: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DTIVALONA_SANITIZE=ON -DTIVALONA_FUZZ=ON -DTIVALONA_BUILD_HOST=OFF >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|fuzz'

test-unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

test-e2e: build
	@cd $(BUILD) && ctest --output-on-failure -L e2e

format:
	@find src shell tests -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(SAN_BUILD)
