#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when any is missing. Sourced by scripts/run and scripts/test.
set -euo pipefail

CME_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-ttf-dev
  libfontconfig-dev fonts-dejavu-core libgl-dev libglu1-mesa-dev libgl1-mesa-dri)
CME_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
  xvfb xauth x11-utils xdotool tmux imagemagick tesseract-ocr tesseract-ocr-eng
  python3 python3-pytest python3-pil python3-xlib)

cme_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
