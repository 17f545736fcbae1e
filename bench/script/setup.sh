#!/usr/bin/env bash
# Installs the reference interpreter of the script benchmark (Debian's lua5.4) when it is missing.
set -euo pipefail
if ! command -v lua5.4 >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends lua5.4
fi
