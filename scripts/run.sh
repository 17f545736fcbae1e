#!/usr/bin/env bash
# Builds and starts the game program: in a window where there is a display, else as a dedicated
# server (stopped with Ctrl+C). Words given to this script are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zul2
program=$PWD/build/default/programs/zul2/zul2
# The program reads and writes its files (LOCAL:) in its working folder.
mkdir -p build/default/game
cd build/default/game
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" Window "$@"
fi
echo "run: no display; starting the dedicated server (Ctrl+C stops it)" >&2
exec "$program" ServerDedicated "$@"
