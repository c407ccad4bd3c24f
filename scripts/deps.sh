#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when any is missing. Sourced by scripts/run and scripts/test.
set -euo pipefail

# `cbm render` draws without a window through EGL: libegl-dev (libglvnd's
# libEGL and headers) with Mesa's EGL (libegl-mesa0) and its software
# renderer (libgl1-mesa-dri).
# dpkg-buildflags (dpkg-dev) gives the release build's hardening flags
# (scripts/builds.sh), and every build compiles through ccache (ibid.).
CME_BUILD_PACKAGES=(cmake ninja-build ccache g++ pkg-config dpkg-dev libsdl2-dev libsdl2-ttf-dev
  libfontconfig-dev fonts-dejavu-core libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libegl-dev libegl-mesa0
  libtinygltf-dev nlohmann-json3-dev libstb-dev)
# The Windows build (scripts/build-windows) and its tests: MinGW-w64 with
# the posix thread model, ccache, Wine to run the build's tools and the tests, zip,
# the header-only libraries of the build machine, GoogleTest's sources.
CME_WINDOWS_PACKAGES=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64 zip
  libtinygltf-dev nlohmann-json3-dev libstb-dev googletest)
CME_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
  xvfb xauth x11-utils xdotool openbox tmux imagemagick tesseract-ocr tesseract-ocr-eng
  x11-xkb-utils xkb-data
  python3 python3-pytest python3-pil python3-xlib
  assimp-utils desktop-file-utils nodejs man-db groff-base bash-completion
  shared-mime-info python3-gi gir1.2-glib-2.0 strace)
# The Debian package (scripts/package) and its checks (scripts/check-package):
# dpkg-shlibdeps derives the package's dependencies from the programs,
# lintian checks the package, xdg-mime with File::MimeInfo and the shared
# MIME database name the type of an installed map's file.
CME_PACKAGE_PACKAGES=(dpkg-dev file lintian xdg-utils libfile-mimeinfo-perl shared-mime-info desktop-file-utils
  man-db groff-base python3 python3-pil)
# The 32-bit Windows tests: Wine's 32-bit loader, a package of Debian's i386
# architecture (see cme_install_wine32).
CME_WINE32_PACKAGES=(wine32:i386)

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

# Whether this machine runs 32-bit x86 Linux programs, which Debian's 32-bit
# Wine (wine32, a program of the i386 architecture) is. A kernel built or
# started without IA-32 emulation (ia32_emulation=off) refuses them with
# "Exec format error". The probe is the smallest such program: an ELF
# header, one loaded segment, and exit(0) through int 0x80.
cme_runs_i386_programs() {
  local probe status=0
  probe=$(mktemp)
  printf '%b' '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
    '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' \
    '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08' \
    '\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00' \
    '\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' > "$probe"
  chmod +x "$probe"
  "$probe" 2> /dev/null || status=1
  rm -f "$probe"
  return "$status"
}

# Wine for 32-bit Windows programs: wine32 comes from Debian's i386
# architecture, which dpkg is told about first when it does not know it.
# Not installed where the kernel runs no 32-bit programs: there wine32
# cannot start, and Debian's `wine` would then try it even for 64-bit
# programs and fail. Returns 1 (after saying why) in that case.
cme_install_wine32() {
  if ! cme_runs_i386_programs; then
    echo "This machine's kernel does not run 32-bit x86 programs (IA-32 emulation is off)," >&2
    echo "so 32-bit Wine cannot run here; wine32 is not installed." >&2
    return 1
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture for wine32"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
      sudo=(sudo)
    fi
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  cme_install_packages "${CME_WINE32_PACKAGES[@]}"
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
