#!/bin/sh
# Runs each fuzz target over its checked-in seed corpus. By default the run is
# reproducible: a fixed seed and a fixed number of inputs. FUZZ_SECONDS=N
# makes it a longer, time-boxed run with a random seed instead.
# Usage: tests/fuzz/run.sh DIR-WITH-FUZZ-TARGETS
set -eu
[ $# -eq 1 ] || { echo "usage: tests/fuzz/run.sh DIR" >&2; exit 2; }
bindir=$(cd "$1" && pwd)
seeds=$(cd "$(dirname "$0")/corpus" && pwd)
runs=${FUZZ_RUNS:-30000}
for target in "$bindir"/fuzz_*; do
    name=$(basename "$target")
    # New inputs go to a scratch corpus; the checked-in seeds are only read.
    scratch=$(mktemp -d "/tmp/$name.XXXXXX")
    if [ -n "${FUZZ_SECONDS:-}" ]; then
        limits="-max_total_time=$FUZZ_SECONDS"
    else
        limits="-seed=1 -runs=$runs"
    fi
    echo "== $name ($limits)"
    # shellcheck disable=SC2086 # limits is two words on purpose
    "$target" $limits -timeout=10 -print_final_stats=1 "$scratch" "$seeds/${name#fuzz_}" ||
        { status=$?; rm -rf "$scratch"; exit $status; }
    rm -rf "$scratch"
done
