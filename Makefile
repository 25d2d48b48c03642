# User entry points. `make run` builds and starts the desktop program; `make test` builds and runs
# every test suite.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: deps configure build test test-sanitize test-asan test-tsan run serve bench clean generate fuzz

deps:
	@scripts/deps.sh

configure:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: deps configure
	@cmake --build $(BUILD_DIR)

test: build
	@scripts/test.sh $(BUILD_DIR)

# Sanitizer builds of the core, browser mode and every suite but the end-to-end ones.
test-sanitize: test-asan test-tsan

test-asan: deps
	@scripts/test_sanitize.sh address

test-tsan: deps
	@scripts/test_sanitize.sh thread

# Fuzzes each reader of outside input for FUZZ_SECONDS (default 300) with AFL++ in build-fuzz;
# findings land in build-fuzz/findings. `make test` only replays the checked-in corpora.
fuzz: deps
	@scripts/fuzz.sh

run: build
	@scripts/run.sh $(BUILD_DIR)

serve: build
	@$(BUILD_DIR)/larkhaven-devserver

# Rewrites frontend/src/api/generated.ts from the C++ binding (the build fails while it is stale).
generate: configure
	@cmake --build $(BUILD_DIR) --target generate

bench: build
	@scripts/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz frontend/dist
