#!/usr/bin/env bash
# Builds every libFuzzer target (clang, build-fuzz/) and runs each for a short
# time: scripts/fuzz.sh [seconds per target, default 30] [target ...].
# A target's seeds are the folder fuzz/<target>_corpus (or fuzz/corpus) beside
# its source, its dictionary fuzz/<target>.dict; both are optional. Inputs
# found are kept in build-fuzz/fuzz/<target>.found/, a crash fails the run.
# The targets' work files go to a scratch folder (TMPDIR) removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
dir=$root/build-fuzz

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
        -DQLPKI_FUZZ=ON -DQLPKI_BENCHMARKS=OFF -DQLPKI_SANITIZE=OFF >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(ninja -C "$dir" -t targets all | grep -v '^cmake_' | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): phony$/\1/p' | sort -u)
fi
cmake --build "$dir" -j"${QLPKI_FUZZ_JOBS:-4}" --target "${targets[@]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qlpki-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  source=$(cd "$root" && find . -path ./build\* -prune -o -path "*/fuzz/$target.cc" -print | head -n1)
  folder=$root/$(dirname "$source")
  found=$dir/fuzz/$target.found
  mkdir -p "$found"
  args=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$dir/fuzz/$target-")
  [ -f "$folder/$target.dict" ] && args+=(-dict="$folder/$target.dict")
  seeds=()
  if [ -d "$folder/${target}_corpus" ]; then seeds=("$folder/${target}_corpus")
  elif [ -d "$folder/corpus" ]; then seeds=("$folder/corpus"); fi
  echo "== $target (${seconds}s)"
  if ! "$dir/fuzz/$target" "${args[@]}" "$found" "${seeds[@]}" >"$dir/fuzz/$target.log" 2>&1; then
    tail -n 40 "$dir/fuzz/$target.log"
    echo "fuzz target $target failed: see $dir/fuzz/$target.log and $dir/fuzz/$target-*"
    exit 1
  fi
  tail -n 1 "$dir/fuzz/$target.log"
done
