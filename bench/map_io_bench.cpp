// Map file reading and writing of a 256 × 64 × 256 map (4,194,304 cells,
// 104,857,622 bytes), next to plain whole-file reads and replacement
// writes of the same bytes: the difference is what decoding and encoding
// the records, and the grid's own fresh memory, cost.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON
//   cmake --build build-bench --target map_io_bench
//   build-bench/bench/map_io_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "world/map_file.h"

namespace {

// A temporary folder holding the benchmark's map file, removed at exit.
struct Workspace {
  std::string folder;
  std::string mapFile;
  cme::CubeMap map;
  cme::StartPosition start{12850, 3250, 12850, 45, 10, 0};
  std::vector<std::uint8_t> bytes;

  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cme-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    mapFile = folder + "/big.cbm";
    cme::ResizeCubeMap(map, 255, 63, 255);
    std::uint32_t x = 12345;
    for (cme::CubeCell& cell : map.cells) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      cell.solid = x & 1;
      for (cme::FaceParams& face : cell.faces) {
        face.texture = static_cast<std::uint16_t>(x % 25);
        face.repeatX = static_cast<std::uint8_t>(1 + (x >> 8) % 4);
        face.repeatY = static_cast<std::uint8_t>(1 + (x >> 12) % 4);
      }
    }
    if (!cme::EncodeCubeMap(map, start, bytes)) std::abort();
    std::string error;
    if (!cme::WriteFileReplacing(mapFile, bytes.data(), bytes.size(), error)) std::abort();
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Workspace& Work() {
  static Workspace work;
  return work;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Work().bytes.size()));
}

// Into a fresh buffer each time, as a load must: on first touch every page
// of new memory costs a fault, which is a large part of any 100 MB load.
void BM_PlainRead(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t length = 0;
    cme::ReadFileBytes(Work().mapFile, SIZE_MAX, bytes, length);
    benchmark::DoNotOptimize(bytes.data());
  }
  SetBytes(state);
}

void BM_ReadMapFile(benchmark::State& state) {
  for (auto _ : state) {
    cme::CubeMap map;
    cme::StartPosition start;
    if (cme::ReadMapFile(Work().mapFile, map, start) != cme::MapFileStatus::Ok) {
      state.SkipWithError("map not read");
      break;
    }
    benchmark::DoNotOptimize(map.cells.data());
  }
  SetBytes(state);
}

void BM_DecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    cme::CubeMap map;
    cme::StartPosition start;
    cme::DecodeCubeMap(Work().bytes, map, start);
    benchmark::DoNotOptimize(map.cells.data());
  }
  SetBytes(state);
}

void BM_PlainWrite(benchmark::State& state) {
  const std::string name = Work().folder + "/plain.cbm";
  std::string error;
  for (auto _ : state) {
    if (!cme::WriteFileReplacing(name, Work().bytes.data(), Work().bytes.size(), error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  SetBytes(state);
}

void BM_SaveCubeMap(benchmark::State& state) {
  const std::string name = Work().folder + "/saved.cbm";
  std::string error;
  for (auto _ : state) {
    if (!cme::SaveCubeMap(name, Work().map, Work().start, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  SetBytes(state);
}

void BM_EncodeOnly(benchmark::State& state) {
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    cme::EncodeCubeMap(Work().map, Work().start, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  SetBytes(state);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMapFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCubeMap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
