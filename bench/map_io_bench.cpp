// Map file reading and writing of a 256 × 64 × 256 map (4,194,304 cells,
// 104,857,622 bytes), next to plain whole-file reads and replacement
// writes of the same bytes: the difference is what decoding and encoding
// the records, and the grid's own fresh memory, cost. BM_LoadVsPlainRead
// and BM_SaveVsPlainWrite run each beside its reference in turn and report
// the ratio of throughputs (goal: at least 0.6).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON
//   cmake --build build-bench --target map_io_bench
//   build-bench/bench/map_io_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `reference` and `measured` alternately, each pair in both orders in
// turn so that neither always follows the other, and reports their mean
// times and the median over the pairs of reference time / measured time:
// the measured operation's throughput as a fraction of the reference's.
template <typename Reference, typename Measured>
void Pairs(benchmark::State& state, Reference&& reference, Measured&& measured) {
  std::vector<double> ratios;
  double referenceTotal = 0, measuredTotal = 0;
  bool referenceFirst = true;
  for (auto _ : state) {
    double referenceSeconds = 0, measuredSeconds = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool runReference = (turn == 0) == referenceFirst;
      const auto begin = std::chrono::steady_clock::now();
      if (runReference ? !reference() : !measured()) {
        state.SkipWithError("file operation failed");
        return;
      }
      (runReference ? referenceSeconds : measuredSeconds) = Seconds(begin);
    }
    referenceFirst = !referenceFirst;
    referenceTotal += referenceSeconds;
    measuredTotal += measuredSeconds;
    ratios.push_back(referenceSeconds / measuredSeconds);
    state.SetIterationTime(referenceSeconds + measuredSeconds);
  }
  std::sort(ratios.begin(), ratios.end());
  const double pairs = static_cast<double>(ratios.size());
  state.counters["reference_ms"] = 1000.0 * referenceTotal / pairs;
  state.counters["measured_ms"] = 1000.0 * measuredTotal / pairs;
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

// The load of the map (ReadMapFile, into a fresh grid) beside a plain read
// of the same file into fresh memory: ratio = load throughput / read
// throughput.
void BM_LoadVsPlainRead(benchmark::State& state) {
  Pairs(
      state,
      [] {
        std::vector<std::uint8_t> bytes;
        std::uint64_t length = 0;
        const bool ok = cme::ReadFileBytes(Work().mapFile, SIZE_MAX, bytes, length) ==
                        cme::FileReadStatus::Ok;
        benchmark::DoNotOptimize(bytes.data());
        return ok && bytes.size() == Work().bytes.size();
      },
      [] {
        cme::CubeMap map;
        cme::StartPosition start;
        const bool ok = cme::ReadMapFile(Work().mapFile, map, start) == cme::MapFileStatus::Ok;
        benchmark::DoNotOptimize(map.cells.data());
        return ok;
      });
}

// The save of the map (SaveCubeMap) beside a plain replacement write of its
// bytes, already in memory, with the same flushes (file and folder):
// ratio = save throughput / write throughput.
void BM_SaveVsPlainWrite(benchmark::State& state) {
  const std::string plain = Work().folder + "/plain.cbm";
  const std::string saved = Work().folder + "/saved.cbm";
  std::string error;
  Pairs(
      state,
      [&] { return cme::WriteFileReplacing(plain, Work().bytes.data(), Work().bytes.size(), error); },
      [&] { return cme::SaveCubeMap(saved, Work().map, Work().start, error); });
}

BENCHMARK(BM_LoadVsPlainRead)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10.0);
BENCHMARK(BM_SaveVsPlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10.0);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMapFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCubeMap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
