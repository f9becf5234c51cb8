#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh [--sanitize] [build dir]
# The default tree is build/ (build-asan/ with --sanitize); the ready program
# directory is <build dir>/program. Progress and errors go to stderr: a first
# line at once, ninja's status while it builds, the compiler's errors when
# the build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then sanitize=ON; shift; fi
default_dir=build
[ "$sanitize" = ON ] && default_dir=build-asan
dir=${1:-$root/$default_dir}

if [ -f "$dir/build.ninja" ]; then
  echo "Building $dir ..." >&2
else
  echo "Building $dir (the first build takes several minutes) ..." >&2
fi
"$root/scripts/install-deps.sh" >&2
benchmarks=ON
[ "$sanitize" = ON ] && benchmarks=OFF  # benchmarks are timed by hand, never under the sanitizers
configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
if ! cmake -S "$root" -B "$dir" -G Ninja -DQLPKI_SANITIZE=$sanitize -DQLPKI_BENCHMARKS=$benchmarks \
    >"$configure_log" 2>&1; then
  cat "$configure_log" >&2
  echo "Configuring $dir failed." >&2
  exit 1
fi
# ninja writes its status line and the compiler's messages to its stdout:
# both belong on stderr, where a terminal shows the status as one line.
if ! cmake --build "$dir" -j"$(nproc)" >&2; then
  echo "Building $dir failed (the compiler's messages are above)." >&2
  exit 1
fi
