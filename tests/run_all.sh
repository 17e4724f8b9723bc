#!/bin/sh
# Installs the test tools, then builds spritedit and runs every test: the
# formatting check, the layers' include check, the whole suite in Release
# (what packagers build), the browser edition in chromium, again in Debug
# under AddressSanitizer and UBSan (asserts on), then a fixed, reproducible
# fuzzing run.
# FUZZ_SECONDS=N asks for a longer, time-boxed fuzzing run instead.
set -eu
cd "$(dirname "$0")/.."
.ci/install-packages --tests
jobs=$(nproc)
# A hang fails in seconds, whatever a test's own timeout says.
testtimeout=150
browsertimeout=600 # the whole browser suite, two browsers
started=$(date +%s)
# Each stage's heading says when it began, so slow stages show in CI's log.
stage() { echo "== $1 (at $(($(date +%s) - started)) s)"; }

stage "formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

stage "layers"
# Each folder includes only its own headers and those of the folders below it.
tests/checkincludes.sh

stage "Release"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSPRITEDIT_WERROR=ON -DSPRITEDIT_TESTS=ON
cmake --build build-release -j"$jobs"
ctest --test-dir build-release --output-on-failure -j"$jobs" --timeout $testtimeout

stage "browser"
# The browser edition, built offline by Debian's emscripten, driven in Debian's
# chromium and firefox-esr by node's test runner and held against the Release
# build's native editor. npm installs playwright-core and puppeteer-core from
# the lockfile; no browser is fetched. One test file runs at a time (the
# files with both browsers drive them at once), and the stage as a whole gets
# its own limit.
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DSPRITEDIT_WERROR=ON
cmake --build build-web -j"$jobs"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund
SPRITEDIT_SITE="$PWD/build-web/site" SPRITEDIT_NATIVE="$PWD/build-release" \
    timeout $browsertimeout node --test --test-concurrency=1 tests/web/*.test.js

stage "Debug with AddressSanitizer and UBSan"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSPRITEDIT_SANITIZE=ON -DSPRITEDIT_WERROR=ON \
    -DSPRITEDIT_TESTS=ON
cmake --build build-sanitize -j"$jobs"
# Not again here: the package (of sanitized programs, which nobody ships) and
# the layers (their scratch build has no sanitizers), both tested in Release.
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout $testtimeout \
    -E '^(package|layers)$'

stage "fuzzing"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DSPRITEDIT_FUZZ=ON -DSPRITEDIT_WERROR=ON \
    -DSPRITEDIT_TESTS=ON
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
tests/fuzz/run.sh build-fuzz/tests
echo "all tests passed in $(($(date +%s) - started)) s"
