#!/usr/bin/env bash
# Builds the map reader's fuzz target with clang into build-fuzz and runs it
# for SECONDS (default 60), seeded with small valid, truncated and hostile
# maps written here. Inputs it finds are kept in build-fuzz/map-corpus; a
# failing input is written to build-fuzz/ and the script fails.
# Usage: tests/fuzz/run_map_fuzz.sh [SECONDS]   (CME_FUZZ_BUILD overrides the folder)
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${CME_FUZZ_BUILD:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCME_FUZZ=ON > /dev/null
cmake --build "$build" --target map_fuzz -j 2

seeds="$build/map-seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/map-corpus"
# A header: "CBM1", three bounds, six stored start values (16-bit, LE).
header() {
  printf 'CBM1'
  for v in "$@"; do printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"; done
}
record() {  # solid, then six face records: texture (LE), repeatX, repeatY
  printf '\x01\x05\x00\x02\x03\x00\x00\x01\x01\x18\x00\x03\x04\x02\x00\x01\x01\x0b\x00\x02\x02\x16\x00\x01\x09'
}
printf 'CBM1' > "$seeds/magic-only.cbm"
{ header 0 0 0 650 650 -550 180 0 0; record; } > "$seeds/one-cell.cbm"
{ header 1 1 1 0 0 0 0 0 0; for _ in 1 2 3 4 5 6 7 8; do record; done; } > "$seeds/two-cubed.cbm"
{ header 2 1 0 -100 5 7 359 -1 12; for _ in 1 2 3 4 5 6; do record; done; printf 'trailing'; } > "$seeds/trailing.cbm"
head -c 70 "$seeds/two-cubed.cbm" > "$seeds/truncated-record.cbm"
head -c 9 "$seeds/two-cubed.cbm" > "$seeds/truncated-header.cbm"
header -1 15 15 0 0 0 0 0 0 > "$seeds/negative-bound.cbm"
header 32767 32767 32767 0 0 0 0 0 0 > "$seeds/huge-bounds.cbm"
header 255 255 256 0 0 0 0 0 0 > "$seeds/one-plane-too-many.cbm"
printf 'This is a text file.\n' > "$seeds/text.txt"

"$build/tests/fuzz/map_fuzz" "$build/map-corpus" "$seeds" \
  -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/"
