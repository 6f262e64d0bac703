# The commands people type. `make run` and `make test` each work on a fresh
# Debian 12 clone as the only command: they install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
# The web page: its cross build (clang to WebAssembly) and the finished folder.
WEB_BUILD  ?= $(BUILD)/web-build
WEB_OUT    ?= $(BUILD)/web
CLANG_BUILD ?= build-clang
SCALAR_BUILD ?= build-scalar
WEB_ORACLE_BUILD ?= build-web-oracle
# Every core: the build needs about 1 GiB a compile job at most.
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# Debian packages that the build, the demo and the tests need.
PACKAGES := cmake g++ make pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libpng-dev libgif-dev libsdl2-dev libchafa-dev libglib2.0-dev \
  libassimp-dev libmeshoptimizer-dev assimp-testmodels \
  xvfb xauth xdotool x11-apps libx11-dev libxext-dev xterm kitty imagemagick \
  clang libclang-rt-14-dev clang-format \
  libsixel-dev zlib1g-dev \
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg \
  weston tmux screen man-db \
  libwayland-dev libdecor-0-plugin-1-cairo \
  chromium clang-19 lld-19 libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 \
  libclang-rt-19-dev-wasm32 wasi-libc nodejs binaryen

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build run test bench sanitize check install format clean web web-run

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
	@# Debian's nodejs comes without npm; a Node.js that brings its own npm
	@# conflicts with Debian's npm package, so it is added only when missing.
	@command -v npm >/dev/null || { $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends npm; }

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

test: build web
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	LUMITRAX_BUILD=$(BUILD) LUMITRAX_WEB=$(WEB_OUT) node --test tests/web/

# The page's npm packages (xterm.js; playwright-core for its tests), exactly
# as the lock file pins them.
web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

# The demo as a static web page in $(WEB_OUT): the engine and the page's
# driver in WebAssembly, the page, xterm.js and the sample objects.
web: deps web/node_modules/.package-lock.json
	@cmake -S web -B $(WEB_BUILD) -DLUMITRAX_WEB_OUT=$(abspath $(WEB_OUT)) >/dev/null
	cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on http://127.0.0.1:$(PORT)/, to this machine only.
PORT ?= 8080
web-run: web
	node web/serve.mjs $(WEB_OUT) --port $(PORT)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

# The programs, their manual pages and the sample objects, under
# $(DESTDIR)$(PREFIX): bin/, share/man/, share/lumitrax/objects/.
PREFIX ?= /usr/local
install: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target lumitrax v10 >$(BUILD)/install-build.log 2>&1 || \
	  { cat $(BUILD)/install-build.log; exit 1; }
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLUMITRAX_SANITIZE=ON -DLUMITRAX_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# What CI checks beyond the tests: formatting, the engine's includes, the
# engine and its golden frames built by clang++ at -O0 and -O3, the
# rasteriser's oracle tests in WebAssembly, and a minute of fuzzing the reader.
SOURCES = $(wildcard $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' \
  'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'web/*.cpp' 'web/*.h'))
FUZZ_SECONDS ?= 60

check: deps
	@clang-format --dry-run -Werror $(SOURCES) && echo "clang-format: $(words $(SOURCES)) files as formatted"
	.ci/engine_includes.sh
	@for type in Debug Release; do \
	  dir=$(CLANG_BUILD)-$$type; \
	  cmake -S . -B $$dir -DCMAKE_BUILD_TYPE=$$type -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_C_COMPILER=clang -DLUMITRAX_DEMO=OFF -DLUMITRAX_BENCH=OFF >/dev/null && \
	  cmake --build $$dir -j $(JOBS) --target engine_tests golden_tests v10_reader_fuzzer && \
	  echo "clang++ $$type: engine and golden frames" && \
	  $$dir/tests/engine/engine_tests --gtest_brief=1 && \
	  $$dir/tests/golden/golden_tests --gtest_brief=1 || exit 1; \
	done
	@# The engine's plain scalar paths, which machines without vector lanes take.
	@cmake -S . -B $(SCALAR_BUILD) -DCMAKE_BUILD_TYPE=Release -DLUMITRAX_SCALAR_RASTER=ON \
	  -DLUMITRAX_DEMO=OFF -DLUMITRAX_BENCH=OFF >/dev/null
	cmake --build $(SCALAR_BUILD) -j $(JOBS) --target engine_tests golden_tests
	@echo "g++ scalar paths: engine and golden frames"
	$(SCALAR_BUILD)/tests/engine/engine_tests --gtest_brief=1
	$(SCALAR_BUILD)/tests/golden/golden_tests --gtest_brief=1
	@# The rasteriser's oracle tests on the page's engine, WebAssembly's lanes.
	@cmake -S web/oracle -B $(WEB_ORACLE_BUILD) >/dev/null
	cmake --build $(WEB_ORACLE_BUILD) -j $(JOBS)
	@echo "clang++ wasm32-wasi: the rasteriser's oracle tests under Node"
	node --experimental-wasi-unstable-preview1 --no-warnings web/oracle/run_wasi.mjs \
	  $(WEB_ORACLE_BUILD)/raster_oracle_tests.wasm --gtest_brief=1
	mkdir -p $(CLANG_BUILD)-Release/fuzz-corpus
	$(CLANG_BUILD)-Release/fuzz/v10_reader_fuzzer -max_total_time=$(FUZZ_SECONDS) \
	  -artifact_prefix=$(CLANG_BUILD)-Release/ -print_final_stats=1 \
	  $(CLANG_BUILD)-Release/fuzz-corpus fuzz/corpus

format:
	clang-format -i $(SOURCES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD)-Debug $(CLANG_BUILD)-Release $(SCALAR_BUILD) \
	  $(WEB_ORACLE_BUILD)
