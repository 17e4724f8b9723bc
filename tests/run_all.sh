#!/bin/sh
# Builds spritedit and runs every test: the whole suite, then the whole suite
# again under AddressSanitizer and UBSan, then a minute of fuzzing.
set -eu
cd "$(dirname "$0")/.."
.ci/install-packages
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSPRITEDIT_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DSPRITEDIT_FUZZ=ON -DSPRITEDIT_TESTS=ON
cmake --build build-fuzz -j"$jobs" --target fuzz_objects
# The fuzzer works in a directory of its own, so the corpus path is absolute.
corpus="$PWD/build-fuzz/corpus"
mkdir -p "$corpus"
build-fuzz/tests/fuzz_objects -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 "$corpus"
echo "all tests passed"
