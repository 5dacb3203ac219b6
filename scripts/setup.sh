#!/usr/bin/env bash
# Installs the system packages the project needs (only those missing) and
# builds everything into build/. Safe to run again: it does only what is left.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake make gcc g++ pkg-config libgtest-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev libgl-dev libglx-dev xvfb xauth libgl1-mesa-dri
  libfreetype-dev libfontconfig-dev libpng-dev liblzma-dev
  fonts-liberation2 fonts-comic-neue fonts-ebgaramond fonts-wine fonts-urw-base35 fonts-dejavu-core
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_TYPE="${QGEN_BUILD_TYPE:-RelWithDebInfo}"
# QGEN_WERROR=ON (the test command) makes warnings errors; unset, the build
# keeps whatever it was configured with.
cmake -S . -B build -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DQGEN_PLAYER_COMPACT=ON \
  ${QGEN_WERROR:+-DQGEN_WERROR="$QGEN_WERROR"} > /dev/null
cmake --build build -j "$(nproc)"
