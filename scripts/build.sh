#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh [--sanitize] [build dir]
# The default tree is build/ (build-asan/ with --sanitize); the ready program
# directory is <build dir>/program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then sanitize=ON; shift; fi
default_dir=build
[ "$sanitize" = ON ] && default_dir=build-asan
dir=${1:-$root/$default_dir}

"$root/scripts/install-deps.sh"
benchmarks=ON
[ "$sanitize" = ON ] && benchmarks=OFF  # benchmarks are timed by hand, never under the sanitizers
cmake -S "$root" -B "$dir" -G Ninja -DQLPKI_SANITIZE=$sanitize -DQLPKI_BENCHMARKS=$benchmarks >/dev/null
cmake --build "$dir" -j"$(nproc)"
