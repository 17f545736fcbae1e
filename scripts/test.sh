#!/usr/bin/env bash
# Builds and runs every test: once plainly (preset default), once under AddressSanitizer and
# UBSan (preset asan), then every fuzz target over its seed corpus. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Mesa's software rasteriser draws on the caller's thread: LeakSanitizer's stop-the-world at a test's
# exit can crash on llvmpipe's worker threads (the pictures are the same either way).
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# Mesa writes its shader cache from a thread of its own; caught mid-write at a test's exit, that thread
# crashes LeakSanitizer's tracer in the same way. The tests compile few shaders: no cache.
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
for preset in default asan; do
  echo "== preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
if [ -f fuzz/CMakeLists.txt ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz corpora"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  scripts/fuzz-corpora.sh build/fuzz
fi
