#!/usr/bin/env bash
# Installs the reference interpreter of the benchmark (Debian's lua5.4) when it is missing.
set -euo pipefail
exec "$(dirname "$0")/../script/setup.sh"
