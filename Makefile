# Top-level commands. `make test` and `make demo` install what is missing first.
SHELL := /bin/bash
PRESETS := win64 win32 native tsan
JOBS ?= $(shell nproc)

.PHONY: all setup configure build test test-native test-win64 test-fuzz exports demo bench clean

all: build

setup:
	@scripts/setup

build/%/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset $* >/dev/null

configure: $(foreach p,$(PRESETS),build/$(p)/build.ninja)

build: setup configure
	@for p in $(PRESETS); do echo "== build $$p"; cmake --build build/$$p -j $(JOBS) || exit 1; done

# Set-up, every preset's build and every check, overlapped where it can be,
# with the wall time of each step at the end (scripts/run-tests).
test:
	@JOBS=$(JOBS) scripts/run-tests

exports:
	@scripts/check-exports

demo: setup
	@scripts/demo

bench: setup
	cmake --preset bench >/dev/null && cmake --build build/bench -j $(JOBS)
	@scripts/fetch-example-documents || echo "bench: the Ghostscript example documents are left out"
	@scripts/run-benchmarks

clean:
	rm -rf build/win64 build/win32 build/native build/tsan build/fuzz build/bench build/test-logs out
