# The two set-up commands of a fresh machine:
#   make run   builds in Release and starts the converter in examples/ on the bundled sample
#   make test  installs what is missing, builds, runs every test, then again under ASan+UBSan
JOBS ?= $(shell nproc)

.PHONY: run test deps build build-sanitize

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
