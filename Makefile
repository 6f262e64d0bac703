# The commands people type. `make run` and `make test` each work on a fresh
# Debian 12 clone as the only command: they install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
# Every core: the build needs about 1 GiB a compile job at most.
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages that the build, the demo and the tests need.
PACKAGES := cmake g++ make pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libpng-dev libgif-dev libsdl2-dev libchafa-dev libglib2.0-dev \
  libassimp-dev libmeshoptimizer-dev assimp-testmodels \
  xvfb xauth xdotool x11-apps libx11-dev xterm imagemagick \
  clang libclang-rt-14-dev clang-format \
  libsixel-dev \
  chromium clang-19 lld-19 libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 \
  libclang-rt-19-dev-wasm32 wasi-libc

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build run test bench sanitize format clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the demo, quietly: the tests and benchmarks wait for `make test`.
run: deps $(BUILD)/CMakeCache.txt
	@echo "Building the demo ($(JOBS) jobs) ..."
	@cmake --build $(BUILD) -j $(JOBS) --target lumitrax >$(BUILD)/run-build.log 2>&1 || \
	  { cat $(BUILD)/run-build.log; exit 1; }
	@cd objects && ../$(BUILD)/lumitrax

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLUMITRAX_SANITIZE=ON -DLUMITRAX_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

format:
	find src tools tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
