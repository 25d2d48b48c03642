# User entry points. `make run` builds and starts the desktop program; `make test` builds and runs
# every test suite.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: deps configure build test test-sanitize test-asan test-tsan run serve bench clean generate fuzz \
	install install-files uninstall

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

# `make install` builds, then copies the program, its desktop entry, icons and AppStream metainfo
# under $(DESTDIR)$(PREFIX); `make uninstall` removes exactly those files. `install-files` copies
# an existing build without building.
PREFIX ?= /usr/local
DESTDIR ?=
ICON_SIZES := 16 22 24 32 48 64 128 256 512
APP_ID := org.larkhaven.Larkhaven
INSTALLED := $(DESTDIR)$(PREFIX)/bin/larkhaven \
	$(DESTDIR)$(PREFIX)/share/applications/larkhaven.desktop \
	$(DESTDIR)$(PREFIX)/share/metainfo/$(APP_ID).metainfo.xml \
	$(foreach s,$(ICON_SIZES),$(DESTDIR)$(PREFIX)/share/icons/hicolor/$(s)x$(s)/apps/larkhaven.png)

install: build
	@$(MAKE) --no-print-directory install-files

install-files:
	install -D -m 0755 $(BUILD_DIR)/larkhaven $(DESTDIR)$(PREFIX)/bin/larkhaven
	install -D -m 0644 assets/larkhaven.desktop $(DESTDIR)$(PREFIX)/share/applications/larkhaven.desktop
	install -D -m 0644 assets/$(APP_ID).metainfo.xml $(DESTDIR)$(PREFIX)/share/metainfo/$(APP_ID).metainfo.xml
	@for s in $(ICON_SIZES); do \
	  install -D -m 0644 assets/icons/larkhaven-$$s.png \
	    $(DESTDIR)$(PREFIX)/share/icons/hicolor/$${s}x$${s}/apps/larkhaven.png || exit 1; \
	done

uninstall:
	rm -f $(INSTALLED)

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan build-fuzz frontend/dist
