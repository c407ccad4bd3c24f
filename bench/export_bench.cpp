// Export of a 256 × 64 × 256 map with random solid cells (4,194,304 cells,
// about half of them solid) to .glb, .gltf (+ .bin) and .obj (+ .mtl),
// each beside a plain replacement write of the same files' bytes, already
// in memory, in the same run: the difference is what finding the faces,
// building the vertex lists and encoding them cost. No pictures (every
// material plain white), so that the figure is the geometry's.
//
// BM_*VsPlainWrite run the export (as `cbm export` writes it: every file
// streamed to a temporary file, all of them renamed at the end) and its
// reference in turn and report time_ratio, the median over the pairs of
// export time / plain write time (goal: at most 1.5), and cpu_ratio, the
// ratio of the process CPU time (user and system) of all exports to that
// of all plain writes: on a busy machine the elapsed times stretch the
// export's computing more than the writes' waiting, the CPU times do not.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON -DCME_TESTS=OFF
//   cmake --build build/bench --target export_bench
//   build/bench/bench/export_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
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
    for (const std::size_t n : cme::CountShownFaces(map)) faces += n;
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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The export as `cbm export` writes it: each file streamed to a temporary
// file in `folder`, all of them put in place once every one was written.
bool ExportToFolder(cme::ExportFormat format, const std::string& folder) {
  std::vector<cme::FileReplacement> files;
  cme::ExportSink sink;
  sink.begin = [&](const std::string& name, bool, std::string& error) {
    files.emplace_back();
    return cme::BeginReplacingFile(folder + "/" + name, files.back(), error);
  };
  sink.write = [&](const std::uint8_t* data, std::size_t size, std::string& error) {
    return cme::ReplacementWrite(files.back(), data, size, error);
  };
  std::string error;
  bool ok = cme::ExportMap(Work().map, Work().start, Work().pictures, format,
                           Workspace::Options(), sink, error);
  for (cme::FileReplacement& file : files) {
    ok = ok && cme::FinishReplacingFile(file, error);
    cme::AbandonReplacingFile(file);
  }
  return ok;
}

// The export beside a plain replacement write (WriteFileReplacing: the same
// temporary file, flush and rename) of the bytes of the same files, made
// once beforehand in memory.
void ExportVsPlainWrite(benchmark::State& state, cme::ExportFormat format) {
  std::vector<cme::ExportFile> files;
  {
    std::string error;
    if (!cme::ExportMap(Work().map, Work().start, Work().pictures, format, Workspace::Options(),
                        files, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  std::uint64_t bytes = 0;
  for (const cme::ExportFile& file : files) bytes += file.bytes.size();
  const std::string plainFolder = Work().folder + "/plain";
  const std::string exportFolder = Work().folder + "/export";
  std::filesystem::create_directories(plainFolder);
  std::filesystem::create_directories(exportFolder);
  const auto plain = [&] {
    for (const cme::ExportFile& file : files) {
      std::string error;
      if (!cme::WriteFileReplacing(plainFolder + "/" + file.name, file.bytes.data(),
                                   file.bytes.size(), error)) {
        return false;
      }
    }
    return true;
  };
  std::vector<double> ratios;
  double referenceTotal = 0, measuredTotal = 0;
  double referenceCpu = 0, measuredCpu = 0;
  bool referenceFirst = true;
  for (auto _ : state) {
    double referenceSeconds = 0, measuredSeconds = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool runReference = (turn == 0) == referenceFirst;
      const std::clock_t cpuBegin = std::clock();
      const auto begin = std::chrono::steady_clock::now();
      if (runReference ? !plain() : !ExportToFolder(format, exportFolder)) {
        state.SkipWithError("file operation failed");
        return;
      }
      (runReference ? referenceSeconds : measuredSeconds) = Seconds(begin);
      (runReference ? referenceCpu : measuredCpu) +=
          static_cast<double>(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
    }
    referenceFirst = !referenceFirst;
    referenceTotal += referenceSeconds;
    measuredTotal += measuredSeconds;
    ratios.push_back(measuredSeconds / referenceSeconds);
    state.SetIterationTime(referenceSeconds + measuredSeconds);
  }
  std::sort(ratios.begin(), ratios.end());
  const double pairs = static_cast<double>(ratios.size());
  state.counters["faces"] = static_cast<double>(Work().faces);
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["plain_ms"] = 1000.0 * referenceTotal / pairs;
  state.counters["export_ms"] = 1000.0 * measuredTotal / pairs;
  state.counters["time_ratio"] = ratios[ratios.size() / 2];
  state.counters["plain_cpu_ms"] = 1000.0 * referenceCpu / pairs;
  state.counters["export_cpu_ms"] = 1000.0 * measuredCpu / pairs;
  state.counters["cpu_ratio"] = measuredCpu / referenceCpu;
}

void BM_GlbVsPlainWrite(benchmark::State& state) {
  ExportVsPlainWrite(state, cme::ExportFormat::Glb);
}
void BM_GltfVsPlainWrite(benchmark::State& state) {
  ExportVsPlainWrite(state, cme::ExportFormat::Gltf);
}
void BM_ObjVsPlainWrite(benchmark::State& state) {
  ExportVsPlainWrite(state, cme::ExportFormat::Obj);
}

// Finding the faces and listing them by texture alone.
void BM_BuildMesh(benchmark::State& state) {
  for (auto _ : state) {
    cme::MapMesh mesh = cme::BuildMapMesh(Work().map, 1.0);
    benchmark::DoNotOptimize(mesh.faceCount);
  }
  state.counters["faces"] = static_cast<double>(Work().faces);
}

}  // namespace

BENCHMARK(BM_GlbVsPlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_GltfVsPlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ObjVsPlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BuildMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
