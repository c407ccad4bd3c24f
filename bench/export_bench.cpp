// Export of a 256 × 64 × 256 map with random solid cells (4,194,304 cells,
// about half of them solid) to a .glb, next to a plain replacement write of
// the same number of bytes: the difference is what finding the faces,
// building the glTF model and serialising it cost. No pictures (every
// material plain white), so that the figure is the geometry's.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON -DCME_TESTS=OFF
//   cmake --build build/bench --target export_bench
//   build/bench/bench/export_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/map_export.h"
#include "platform/files.h"

namespace {

struct Workspace {
  std::string folder;
  cme::CubeMap map;
  cme::StartPosition start{12850, 3250, 12850, 45, 10, 0};
  cme::TextureImages pictures;
  std::vector<cme::ExportFile> files;  // one export, for the sizes
  std::size_t faces = 0;

  Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cme-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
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
    faces = cme::BuildMapMesh(map, 1.0).faceCount;
    std::string error;
    if (!cme::ExportMap(map, start, pictures, cme::ExportFormat::Glb, Options(), files, error)) {
      std::abort();
    }
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  static cme::ExportOptions Options() {
    cme::ExportOptions options;
    options.baseName = "big";
    return options;
  }
};

Workspace& Work() {
  static Workspace work;
  return work;
}

void Counters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Work().files.back().bytes.size()));
  state.counters["faces"] = static_cast<double>(Work().faces);
  state.counters["glb_MB"] = static_cast<double>(Work().files.back().bytes.size()) / 1e6;
}

// Reference: the bytes of the .glb written with the project's replacement
// write (temporary file, flush, rename), as the export writes them.
void BM_PlainWrite(benchmark::State& state) {
  const auto& bytes = Work().files.back().bytes;
  const std::string name = Work().folder + "/plain.glb";
  for (auto _ : state) {
    std::string error;
    if (!cme::WriteFileReplacing(name, bytes.data(), bytes.size(), error)) std::abort();
  }
  Counters(state);
}

// Finding the faces and building the vertex lists alone.
void BM_BuildMesh(benchmark::State& state) {
  for (auto _ : state) {
    cme::MapMesh mesh = cme::BuildMapMesh(Work().map, 1.0);
    benchmark::DoNotOptimize(mesh.faceCount);
  }
  Counters(state);
}

// The whole export as `cbm export` does it: faces, glTF model, .glb bytes,
// replacement write.
void BM_ExportGlb(benchmark::State& state) {
  const std::string name = Work().folder + "/big.glb";
  for (auto _ : state) {
    std::vector<cme::ExportFile> files;
    std::string error;
    if (!cme::ExportMap(Work().map, Work().start, Work().pictures, cme::ExportFormat::Glb,
                        Workspace::Options(), files, error) ||
        !cme::WriteFileReplacing(name, files.back().bytes.data(), files.back().bytes.size(),
                                 error)) {
      std::abort();
    }
  }
  Counters(state);
}

}  // namespace

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportGlb)->Unit(benchmark::kMillisecond)->UseRealTime();
