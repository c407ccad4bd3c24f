#!/usr/bin/env bash
# The build folders that more than one script uses, each configured in one
# place, so that a folder one script made is the very configuration the
# next one needs and is reused as it is (CI builds each of them once).
# Sourced by scripts/test, scripts/tsan, scripts/fuzz, scripts/package and
# scripts/build-windows, after scripts/deps.sh.
#
#   build/test           the release build of the programs and all tests
#                        (scripts/test), with Debian's hardening flags and
#                        installed below /usr: scripts/package packages it
#                        when it is there
#   build/windows-x64    MinGW-w64 release builds with their tests: the
#   build/windows-x86    Windows tests under Wine (scripts/test) and the
#                        zips (scripts/build-windows)
set -euo pipefail

# Every build folder the scripts configure compiles through ccache (a
# package of scripts/deps.sh). Its cache lives outside the clone (ccache's
# own default below $HOME, or CCACHE_DIR when set), so a later run, of
# another commit or in another clone, compiles only what changed. ccache
# keys each result on the compiler, its options and the preprocessed source
# (or, in its direct mode, every header's contents), so a changed source,
# header or flag misses. Paths below the clone's root are hashed relative to
# it (CCACHE_BASEDIR) and the working folder is left out of the key
# (CCACHE_NOHASHDIR), so that a clone at another path hits; the tests' own
# absolute paths are compiled into one small file only
# (tests/support/test_paths.cpp). CCACHE_DISABLE=1 compiles without the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
CME_CACHE_OPTIONS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The release configuration: RelWithDebInfo (-O2 -g, as Debian builds its
# packages) with the compiler and linker flags of dpkg-buildflags with all
# hardening on, CMAKE_INSTALL_PREFIX=/usr and the package's CPack set-up.
# Fills the array CME_RELEASE_OPTIONS; whether tests are built is the
# caller's choice.
cme_release_options() {
  local cppflags
  cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
  CME_RELEASE_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
    -DCME_DEBIAN_PACKAGE=ON -DCME_SANITIZE=OFF -DCME_TSAN=OFF -DCME_BENCH=OFF -DCME_FUZZ=OFF
    "-DCMAKE_C_FLAGS=$cppflags $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS)"
    "-DCMAKE_CXX_FLAGS=$cppflags $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)")
}

# The file in a release build folder that names the options it was
# configured with (one a line).
CME_RELEASE_STAMP=cme-release-options

# Configures FOLDER as the release build, with the tests (ON) or without
# (OFF), and records the options.
cme_configure_release() {
  local folder=$1 tests=$2
  cme_release_options
  cmake -S . -B "$folder" -G Ninja "${CME_CACHE_OPTIONS[@]}" "${CME_RELEASE_OPTIONS[@]}" \
    -DCME_TESTS="$tests" > /dev/null
  printf '%s\n' "${CME_RELEASE_OPTIONS[@]}" > "$folder/$CME_RELEASE_STAMP"
}

# Whether FOLDER was configured as the release build with today's options.
cme_is_release_build() {
  local folder=$1
  [ -f "$folder/CMakeCache.txt" ] && [ -f "$folder/$CME_RELEASE_STAMP" ] || return 1
  cme_release_options
  [ "$(printf '%s\n' "${CME_RELEASE_OPTIONS[@]}")" = "$(cat "$folder/$CME_RELEASE_STAMP")" ]
}

# Configures build/windows-ARCH (x64 or x86) with MinGW-w64: a Release
# build with the tests, whose programs are the ones the zip ships. Further
# options (CME_RUN_FILES_FROM) follow the architecture. Prints the folder.
cme_configure_windows() {
  local arch=$1
  shift
  local triple
  case "$arch" in
    x64) triple=x86_64 ;;
    x86) triple=i686 ;;
    *) echo "unknown Windows architecture $arch" >&2; return 2 ;;
  esac
  local folder=build/windows-$arch
  cmake -S . -B "$folder" -G Ninja "${CME_CACHE_OPTIONS[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-$triple.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCME_TESTS=ON -DCME_BENCH=OFF -DCME_FUZZ=OFF "$@" > /dev/null
  echo "$folder"
}
