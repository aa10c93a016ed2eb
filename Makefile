# make run: install what is missing, build an optimised hopmon and start it.
# make test: the same setup with what the tests need, then every test under AddressSanitizer
# and UBSan. make package: the Debian packages hopmon and libpanelkit-dev in build/packages.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
RELEASE := build/release
BENCH := build/bench
ASAN := build/asan
TSAN := build/tsan
PACKAGE := build/package
PACKAGES := build/packages
# each tree is configured with one set of switches only, so that no target reconfigures another's
ASAN_CTEST := cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure

.PHONY: run test setup build asan bench tsan soak install package readme-picture clean

# what setup installs or asks for: each target names what it needs, and what it builds on
# inherits that
NEEDS = build
run: NEEDS = build run
asan test soak tsan: NEEDS = build test
bench: NEEDS = build bench
fuzz: NEEDS = build fuzz
package: NEEDS = build package
readme-picture: NEEDS = build test
setup:
	@scripts/setup.sh $(NEEDS)

build: setup
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DHOPMON_TESTS=OFF >/dev/null
	cmake --build $(RELEASE) -j $(JOBS) --target hopmon

run: build
	scripts/run.sh $(RELEASE)/hopmon

asan: setup
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DHOPMON_SANITIZE=ON -DHOPMON_BENCH=OFF >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

test: asan
	$(ASAN_CTEST) -j $(JOBS) --timeout 600 -LE soak

soak: asan
	$(ASAN_CTEST) -L soak

tsan: setup
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DHOPMON_TSAN=ON -DHOPMON_BENCH=OFF >/dev/null
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && ctest --output-on-failure -L tsan -j $(JOBS)

# the benchmarks drive hopmon with the test support, so their tree has the tests configured;
# only the benchmarks and what they link are built
bench: setup
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DHOPMON_TESTS=ON >/dev/null
	cmake --build $(BENCH) -j $(JOBS) --target benchmarks
	@for b in $(BENCH)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

install: build
	cmake --install $(RELEASE) --prefix $(PREFIX)

# lintian shows what it finds and fails on an error
package: setup
	scripts/package.sh $(abspath $(PACKAGE)) $(abspath $(PACKAGES)) $(JOBS)
	lintian --fail-on error $(PACKAGES)/*.deb

# docs/hopmon.png, the README's picture, drawn again by the current build
readme-picture: build
	scripts/readme_picture.sh $(RELEASE)/hopmon docs/hopmon.png

clean:
	rm -rf build

# make fuzz: build the libFuzzer targets with clang and run each for FUZZ_SECONDS on a copy of
# its seed corpus in fuzz/corpus; make fuzz-ci: the same for 10 s each, failing on any finding.
FUZZ := build/fuzz
FUZZ_CXX ?= clang++-14
FUZZ_SECONDS ?= 60

.PHONY: fuzz fuzz-ci

fuzz: setup
	cmake -S fuzz -B $(FUZZ) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) >/dev/null
	cmake --build $(FUZZ) -j $(JOBS)
	fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=10
