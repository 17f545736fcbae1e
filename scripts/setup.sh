#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing (espeak-ng
# speaks the content's voices).
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libopenal-dev libmpg123-dev libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev
          liblua5.4-dev lua5.4 xvfb ccache python3 python3-pil python3-numpy imagemagick pngquant sox libenet-dev
          fonts-dejavu-core libgl-dev libgl1-mesa-dri libmeshoptimizer-dev libglm-dev libavformat-dev
          libavcodec-dev libavutil-dev pkg-config xdotool libbullet-dev libboost-graph-dev libcrypt-dev
          espeak-ng)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
