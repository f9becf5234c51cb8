#!/usr/bin/env bash
# Builds and runs the whole test suite.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=()
dir=$root/build
if [ "${1:-}" = "--sanitize" ]; then sanitize=(--sanitize); dir=$root/build-asan; fi

"$root/scripts/build.sh" "${sanitize[@]}" "$dir"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 300
