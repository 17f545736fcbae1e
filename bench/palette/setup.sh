#!/usr/bin/env bash
# Installs the reference of the colour reduction benchmark (Debian's pngquant) and ImageMagick,
# which makes the pictures and measures the PSNR, when they are missing.
set -euo pipefail
exec "$(dirname "$0")/../../scripts/setup.sh"
