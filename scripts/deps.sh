#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when any is missing. Sourced by scripts/run and scripts/test.
set -euo pipefail

CME_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-ttf-dev
  libfontconfig-dev fonts-dejavu-core libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libtinygltf-dev nlohmann-json3-dev libstb-dev)
# The Windows build (scripts/build-windows) and its tests: MinGW-w64 with
# the posix thread model, Wine to run the build's tools and the tests, zip,
# the header-only libraries of the build machine, GoogleTest's sources.
CME_WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64 zip
  libtinygltf-dev nlohmann-json3-dev libstb-dev googletest)
CME_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
  xvfb xauth x11-utils xdotool tmux imagemagick tesseract-ocr tesseract-ocr-eng
  python3 python3-pytest python3-pil python3-xlib
  assimp-utils desktop-file-utils nodejs strace)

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

# npm, for the glTF validator of the export tests. Debian's npm package goes
# with Debian's nodejs; a nodejs that brings its own npm is left as it is.
cme_install_npm() {
  if ! command -v npm > /dev/null 2>&1; then
    cme_install_packages npm
  fi
}

# The Khronos glTF validator (npm package gltf-validator, the version pinned
# in tools/gltf_validator/package-lock.json) installed into the folder given,
# unless it is there already at that version.
cme_install_gltf_validator() {
  local folder=$1
  local source
  source="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/gltf_validator"
  mkdir -p "$folder"
  if [ -d "$folder/node_modules/gltf-validator" ] &&
      cmp -s "$source/package-lock.json" "$folder/package-lock.json"; then
    return 0
  fi
  cme_install_npm
  cp "$source/package.json" "$source/package-lock.json" "$folder/"
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
}
