# The two set-up commands of a fresh machine:
#   make run   builds in Release and starts the converter in examples/ on the bundled sample
#   make test  installs what is missing, builds, runs every test, then again under ASan+UBSan
JOBS ?= $(shell nproc)

.PHONY: run test deps build build-sanitize fuzz fuzz-run fuzz-merge

deps:
	@tools/install_deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

build-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPLENTA_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)

run: build
	cd examples && ../build/plenta

test: build build-sanitize
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Fuzzing with clang's libFuzzer under ASan+UBSan (build-fuzz/): `make fuzz` builds the
# targets, `make fuzz-run FUZZ_SECONDS=600` runs each for that long (one process each, in
# parallel), `make fuzz-merge` minimises what they found into the saved corpus.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= parse_number line_reader passes line_editor full_name

fuzz:
	@tools/install_deps.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DPLENTA_SANITIZE=ON -DPLENTA_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

fuzz-run: fuzz
	fuzz/run_fuzzers.sh run $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-merge: fuzz
	fuzz/run_fuzzers.sh merge 0 $(FUZZ_TARGETS)
