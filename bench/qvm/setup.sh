#!/usr/bin/env bash
# Installs the references of the benchmarks when missing: Debian's lua5.4 program (qvm_bench) and
# Lua 5.4's library and headers (aitick_bench).
set -euo pipefail
"$(dirname "$0")/../script/setup.sh"
if ! dpkg-query -W -f='${Status}' liblua5.4-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends liblua5.4-dev
fi
