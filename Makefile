# QORV Entry — make run | make test | make bench | make deps
SHELL := /bin/bash
BUILD := build
EXE := $(BUILD)/qorv-entry
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

APT_PACKAGES := build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev \
  nlohmann-json3-dev zlib1g-dev libssl-dev libsqlite3-dev libgtest-dev openssl \
  nodejs npm xvfb xauth xdotool dbus-x11 webkit2gtk-driver chromium chromium-driver \
  poppler-utils python3-openpyxl fonts-dejavu-core fonts-noto-color-emoji \
  clang-16 clang-format-16 clang-tidy-16 libcups2-dev cups printer-driver-cups-pdf

# libFuzzer needs clang; libstdc++'s <expected> needs clang 16 or later.
FUZZ_PACKAGES := clang-16 libclang-rt-16-dev
FUZZ_SECONDS ?= 60

.PHONY: all deps apt-deps npm-deps build run format lint lint-format lint-host lint-web test test-host test-web test-e2e test-desktop soak bench fuzz fuzz-deps clean

all: build

deps: apt-deps npm-deps

# Asks the package system only for what is really missing, so an installed machine needs no network.
# Node and npm count as present when their commands run (they may come from outside Debian).
apt-deps:
	@missing=$$(for p in $(APT_PACKAGES); do \
	  case $$p in nodejs) command -v node >/dev/null && continue;; npm) command -v npm >/dev/null && continue;; esac; \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

# npm ci only when package-lock.json's content differs from the one last installed (a checkout that
# merely touches the file changes nothing). A tree installed before the stamp existed adopts it.
NPM_STAMP := web/node_modules/.qorv-lock.sha256
npm-deps:
	@want=$$(sha256sum web/package-lock.json | cut -d' ' -f1); \
	if [ ! -f $(NPM_STAMP) ] && [ web/node_modules/.package-lock.json -nt web/package-lock.json ]; then \
	  echo "$$want" > $(NPM_STAMP); \
	fi; \
	if [ ! -d web/node_modules ] || [ "$$(cat $(NPM_STAMP) 2>/dev/null)" != "$$want" ]; then \
	  (cd web && npm ci --no-audit --no-fund) && echo "$$want" > $(NPM_STAMP); \
	fi

build: deps
	cmake -S host -B $(BUILD)/host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORV_SANITIZE=OFF >/dev/null
	cmake --build $(BUILD)/host -j$$(nproc) --target qorv-entry

run: build
	./$(EXE)

# `make lint`: the checks to run before a commit. Host sources keep one clang-format style
# (`make format` applies it), pass clang-tidy, and the interface passes ESLint with type information.
CLANG_FORMAT := clang-format-16
CLANG_TIDY := clang-tidy-16
HOST_SOURCES = $(shell find host/src host/tests host/fuzz host/tools -name '*.cpp' -o -name '*.hpp')
TIDY_SOURCES = $(shell find host/src host/tests host/fuzz host/tools -name '*.cpp')
TIDY_INPUTS = $(shell find host -name .clang-tidy -o -name '*.hpp')
TIDY_DIR := $(BUILD)/host-tidy

format:
	@$(CLANG_FORMAT) -i --style=file:host/.clang-format $(HOST_SOURCES)

lint: lint-format lint-host lint-web

lint-format: apt-deps
	@$(CLANG_FORMAT) --dry-run -Werror --style=file:host/.clang-format $(HOST_SOURCES)

# clang-tidy reads the compile commands of a clang configuration (nothing is built). A source is
# checked again only when it, a host header or the check set changed since it last passed.
lint-host: apt-deps
	@CXX=clang++-16 cmake -S host -B $(TIDY_DIR) -DCMAKE_BUILD_TYPE=Debug -DQORV_WERROR=OFF >/dev/null
	@$(MAKE) --no-print-directory -k -j$$(nproc) $(patsubst host/%.cpp,$(TIDY_DIR)/passed/%.ok,$(TIDY_SOURCES))

$(TIDY_DIR)/passed/%.ok: host/%.cpp $(TIDY_INPUTS)
	@echo "clang-tidy $<"
	@$(CLANG_TIDY) -p $(TIDY_DIR) --quiet $< 2>/dev/null
	@mkdir -p $(@D) && touch $@

lint-web: npm-deps
	cd web && npm run --silent lint

test: lint build test-host test-web test-e2e test-desktop

# Host unit tests run in their own sanitizer build.
test-host: deps
	cmake -S host -B $(BUILD)/host-asan -DCMAKE_BUILD_TYPE=Debug -DQORV_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/host-asan -j$$(nproc) --target qorv_tests
	cd $(BUILD)/host-asan && ctest --output-on-failure

test-web: deps
	cd web && npx vitest run
	cd web && npm run --silent test:tz

test-e2e: build
	cd web && npm run --silent test:e2e

test-desktop: build
	cd web && npm run --silent test:desktop

# The crash test at length (test-desktop runs it with 10 kills): make soak SOAK_KILLS=1000
SOAK_KILLS ?= 300
soak: build
	cd web && SOAK_KILLS=$(SOAK_KILLS) nice npx vitest run --config ../tests/desktop/vitest.config.ts ../tests/desktop/crash.e2e.ts

# Seconds per target: make fuzz FUZZ_SECONDS=600
fuzz: fuzz-deps
	CXX=clang++-16 cmake -S host -B $(BUILD)/host-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORV_FUZZ=ON -DQORV_WERROR=OFF >/dev/null
	cmake --build $(BUILD)/host-fuzz -j$$(nproc)
	host/fuzz/run.sh $(BUILD)/host-fuzz $(FUZZ_SECONDS)

fuzz-deps:
	@missing=$$(for p in $(FUZZ_PACKAGES) cmake nlohmann-json3-dev zlib1g-dev; do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

bench: build
	cd web && npm run --silent bench

clean:
	rm -rf $(BUILD) web/dist
