#!/usr/bin/env bash
# Builds and starts the game program. Not available yet: the game program comes with a later step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ ! -x build/default/programs/zul2 ]; then
  echo "run: the game program zul2 is not built yet; only the engine base library and its tests exist." >&2
  exit 1
fi
exec build/default/programs/zul2 "$@"
