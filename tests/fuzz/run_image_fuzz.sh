#!/usr/bin/env bash
# Builds the BMP decoder's fuzz target with clang into build-fuzz and runs it
# for SECONDS (default 60), seeded from the good (g/) and questionable (q/)
# files of the BMP suite. Inputs it finds are kept in build-fuzz/image-corpus;
# a failing input is written to build-fuzz/ and the script fails.
# Usage: tests/fuzz/run_image_fuzz.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
suite="${CME_TESTDATA_DIR:-$root/../shared/testdata}/bmpsuite"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCME_FUZZ=ON > /dev/null
cmake --build "$build" --target image_fuzz -j 2
mkdir -p "$build/image-corpus"
"$build/tests/fuzz/image_fuzz" "$build/image-corpus" "$suite/g" "$suite/q" \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/"
