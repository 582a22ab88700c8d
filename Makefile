# The two set-up commands of a fresh machine:
#   make run   builds the programs in Release (the batch command only where GDAL's
#              libgdal-dev is installed) and starts the converter in examples/ on the
#              bundled sample (needs only cmake and g++)
#   make test  installs what the tests need, builds everything, runs every test, then again
#              under ASan+UBSan
#   make tidy  clang-tidy on src/ (after the Release build)
#   make web   the web page, build-web/page/index.html: the converter compiled to
#              WebAssembly by Debian's emscripten, bundled with its npm packages
# and for a release:
#   make package        the Debian packages plenta_<version>_<arch>.deb (the dialogue
#                       program) and plenta-gis_<version>_<arch>.deb (the batch command
#                       and the GIS formats), from one build without the tests
#   make package-check  lintian on both at every level (--pedantic, the informational and
#                       experimental tags): nothing to say
JOBS ?= $(shell nproc)

.PHONY: run test package package-check deps build build-sanitize tidy fuzz fuzz-run fuzz-merge web

deps:
	@tools/install_deps.sh test

# A build directory made here for the first time is configured without the tests, so that
# GoogleTest is not needed; one that make test configured keeps them.
build/CMakeCache.txt:
	@tools/install_deps.sh run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF

run: build/CMakeCache.txt
	cmake --build build -j $(JOBS) --target programs
	cd examples && ../build/plenta

# Every setting the tests need is given here, not left to the cache: a build/ that make run
# configured first (no tests, no benchmarks) gets them all.
build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DPLENTA_BUILD_PROGRAMS=ON \
	      -DPLENTA_WERROR=ON
	cmake --build build -j $(JOBS)

build-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPLENTA_SANITIZE=ON -DBUILD_TESTING=ON \
	      -DPLENTA_BUILD_PROGRAMS=ON -DPLENTA_WERROR=ON
	cmake --build build-sanitize -j $(JOBS)

test: build build-sanitize
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# clang-tidy 14 (.clang-tidy) on every source of src/, with the compile commands of build/;
# any finding fails.
tidy: build
	@tools/install_deps.sh tidy
	run-clang-tidy-14 -p build -quiet -j $(JOBS) '^$(CURDIR)/src/'

# The web page: a folder that works from file://, any static server or GitHub Pages.
web:
	@tools/install_deps.sh web
	tools/build_web.sh build-web $(JOBS)

PACKAGES = plenta plenta-gis
# The packages' file times are the last commit's, so that one commit gives the same
# packages in any clone (with the source paths kept out of the programs: CMakeLists.txt).
# A tree without its history keeps the build's times. The packages' own members are
# made under the usual umask whatever the caller's.
SOURCE_DATE_EPOCH ?= $(shell git -C '$(CURDIR)' log -1 --format=%ct 2>/dev/null)
# The release build, without the tests: the packages are made of it (the README's install
# from source builds the same directory).
package:
	@tools/install_deps.sh package
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPLENTA_BUILD_PROGRAMS=OFF
	cmake --build build-release -j $(JOBS)
	rm -f build-release/*.deb
	cd build-release && umask 022 && $(if $(SOURCE_DATE_EPOCH),SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)) cpack -G DEB
	cp $(foreach p,$(PACKAGES),build-release/$(p)_*.deb) .

# lintian at every level it has, the informational and experimental tags included: it
# must have nothing to say (the overrides, each with its reason: packaging/lintian/).
LINTIAN = lintian --pedantic --display-info --display-experimental \
          --fail-on error,warning,info,pedantic,experimental
package-check: package
	@tools/install_deps.sh package-check
	$(LINTIAN) $(foreach p,$(PACKAGES),build-release/$(p)_*.deb) > build-release/lintian.txt; \
	  status=$$?; cat build-release/lintian.txt; [ $$status -eq 0 ] && [ ! -s build-release/lintian.txt ]

# Fuzzing with clang's libFuzzer under ASan+UBSan (build-fuzz/): `make fuzz` builds the
# targets, `make fuzz-run FUZZ_SECONDS=600` runs each for that long (one process each, in
# parallel), `make fuzz-merge` minimises what they found into the saved corpus.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= parse_number line_reader passes line_editor full_name mby_driver

fuzz:
	@tools/install_deps.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DPLENTA_SANITIZE=ON -DPLENTA_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

fuzz-run: fuzz
	fuzz/run_fuzzers.sh run $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-merge: fuzz
	fuzz/run_fuzzers.sh merge 0 $(FUZZ_TARGETS)
