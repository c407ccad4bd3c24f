// Import of a 256 × 256 × 256 MagicaVoxel model (16,777,216 voxels, every
// one set, a 67 MB file) into a map, beside a plain whole-file read of the
// same file in the same run. BM_VoxImportVsPlainRead runs each beside the
// other in turn and reports the ratio of their times (import / read) as
// `ratio`; the import is what `cbm import` does before it saves: read the
// file, decode it, match the palette to the textures' colours, and fill a
// fresh grid (419 MB). BM_VoxImportAndSaveVsPlainRead adds the save of the
// map, as the command runs whole.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON -DCME_TESTS=OFF
//   cmake --build build/bench --target vox_import_bench
//   build/bench/bench/vox_import_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/map_import.h"
#include "export/vox_file.h"
#include "platform/files.h"
#include "world/map_file.h"

namespace {

struct Workspace {
  std::string folder;
  std::string voxFile;
  std::size_t fileSize = 0;
  cme::TextureColours colours;

  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cme-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    voxFile = folder + "/big.vox";
    for (std::size_t t = 0; t < colours.size(); ++t) {
      colours[t].present = true;
      colours[t].red = static_cast<std::uint8_t>((t % 3) * 127);
      colours[t].green = static_cast<std::uint8_t>((t / 3 % 3) * 127);
      colours[t].blue = static_cast<std::uint8_t>((t / 9 % 3) * 127);
    }
    std::vector<cme::VoxOutModel> models(1);
    cme::VoxOutModel& m = models[0];
    m.sizeX = m.sizeY = m.sizeZ = 256;
    m.translation[0] = m.translation[1] = m.translation[2] = 128;
    m.voxels.reserve(std::size_t{256} * 256 * 256 * 4);
    std::uint32_t x = 12345;
    for (int vz = 0; vz < 256; ++vz) {
      for (int vy = 0; vy < 256; ++vy) {
        for (int vx = 0; vx < 256; ++vx) {
          x ^= x << 13, x ^= x >> 17, x ^= x << 5;
          m.voxels.insert(m.voxels.end(), {static_cast<std::uint8_t>(vx), static_cast<std::uint8_t>(vy),
                                           static_cast<std::uint8_t>(vz),
                                           static_cast<std::uint8_t>(1 + x % 25)});
        }
      }
    }
    std::array<std::uint32_t, 256> palette = cme::DefaultVoxPalette();
    const std::vector<std::uint8_t> bytes = cme::EncodeVoxFile(models, palette);
    fileSize = bytes.size();
    std::string error;
    if (!cme::WriteFileReplacing(voxFile, bytes.data(), bytes.size(), error)) std::abort();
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

bool PlainRead() {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  const bool ok = cme::ReadFileBytes(Work().voxFile, SIZE_MAX, bytes, length) == cme::FileReadStatus::Ok;
  benchmark::DoNotOptimize(bytes.data());
  return ok && bytes.size() == Work().fileSize;
}

bool Import(bool save) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  if (cme::ReadFileBytes(Work().voxFile, SIZE_MAX, bytes, length) != cme::FileReadStatus::Ok) return false;
  cme::VoxScene scene;
  std::string reason;
  if (!cme::DecodeVoxFile(bytes, scene, reason)) return false;
  std::array<std::int64_t, 256> fixed;
  fixed.fill(-1);
  cme::PaletteTextures textures{};
  if (!cme::MatchPalette(scene.palette, Work().colours, fixed, cme::UsedIndices(scene), textures)) {
    return false;
  }
  cme::CubeMap map;
  cme::StartPosition start;
  if (!cme::VoxSceneToMap(scene, textures, map, start, reason)) return false;
  benchmark::DoNotOptimize(map.cells.data());
  return !save || cme::SaveCubeMap(Work().folder + "/big.cbm", map, start, reason);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs the reference and the import alternately, each pair in both orders
// in turn, and reports their mean times and the median over the pairs of
// import time / read time.
template <typename Measured>
void Pairs(benchmark::State& state, Measured&& measured) {
  std::vector<double> ratios;
  double referenceTotal = 0, measuredTotal = 0;
  bool referenceFirst = true;
  for (auto _ : state) {
    double referenceSeconds = 0, measuredSeconds = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool runReference = (turn == 0) == referenceFirst;
      const auto begin = std::chrono::steady_clock::now();
      if (runReference ? !PlainRead() : !measured()) {
        state.SkipWithError("file operation failed");
        return;
      }
      (runReference ? referenceSeconds : measuredSeconds) = Seconds(begin);
    }
    referenceFirst = !referenceFirst;
    referenceTotal += referenceSeconds;
    measuredTotal += measuredSeconds;
    ratios.push_back(measuredSeconds / referenceSeconds);
    state.SetIterationTime(referenceSeconds + measuredSeconds);
  }
  std::sort(ratios.begin(), ratios.end());
  const double pairs = static_cast<double>(ratios.size());
  state.counters["read_ms"] = 1000.0 * referenceTotal / pairs;
  state.counters["import_ms"] = 1000.0 * measuredTotal / pairs;
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

void BM_VoxImportVsPlainRead(benchmark::State& state) {
  Pairs(state, [] { return Import(false); });
}

void BM_VoxImportAndSaveVsPlainRead(benchmark::State& state) {
  Pairs(state, [] { return Import(true); });
}

BENCHMARK(BM_VoxImportVsPlainRead)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(30.0);
BENCHMARK(BM_VoxImportAndSaveVsPlainRead)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(30.0);

}  // namespace
