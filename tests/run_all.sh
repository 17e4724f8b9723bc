#!/bin/sh
# Installs the test tools, then builds spritedit and runs every test: the
# formatting check, the whole suite in Release (what packagers build), again
# in Debug under AddressSanitizer and UBSan (asserts on), then a fixed,
# reproducible fuzzing run.
# FUZZ_SECONDS=N asks for a longer, time-boxed fuzzing run instead.
set -eu
cd "$(dirname "$0")/.."
.ci/install-packages --tests
jobs=$(nproc)
# A hang fails in seconds, whatever a test's own timeout says.
testtimeout=150

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== Release"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSPRITEDIT_WERROR=ON
cmake --build build-release -j"$jobs"
ctest --test-dir build-release --output-on-failure -j"$jobs" --timeout $testtimeout

echo "== Debug with AddressSanitizer and UBSan"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSPRITEDIT_SANITIZE=ON -DSPRITEDIT_WERROR=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout $testtimeout

echo "== fuzzing"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DSPRITEDIT_FUZZ=ON -DSPRITEDIT_WERROR=ON
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
tests/fuzz/run.sh build-fuzz/tests
echo "all tests passed"
