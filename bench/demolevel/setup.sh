#!/usr/bin/env bash
# Installs strace, which lists the files the demo level's load reads (the floor of demoload_bench),
# when it is missing.
set -euo pipefail
command -v strace >/dev/null && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -q
$SUDO apt-get install -y -q strace
