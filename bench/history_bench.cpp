// The undo history and the autosave, each next to a plain copy of the same
// bytes measured in the same run:
// - recording a stroke of 1,000 changed cells, and undoing and redoing it,
//   beside a plain copy of 1,000 cell records;
// - the memory one such step takes (counter bytes_per_step);
// - what an autosave costs the frames that make its copy of the grid for
//   the worker thread (the frame that begins it, and the most any one frame
//   pays), on a grid of the demo map's size (40 × 14 × 40 cells) and on a
//   256 × 64 × 256 grid, beside a plain copy of the whole grid's bytes.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON
//   cmake --build build-bench --target history_bench
//   build-bench/bench/history_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/unsaved_work.h"
#include "edit/map_document.h"
#include "edit/undo_history.h"
#include "world/cube_map.h"
#include "world/recovery_store.h"

namespace {

constexpr std::size_t STROKE_CELLS = 1000;

void Fill(cme::CubeMap& map, std::uint32_t seed) {
  for (cme::CubeCell& cell : map.cells) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    cell.solid = seed & 1;
    for (cme::FaceParams& face : cell.faces) {
      face.texture = static_cast<std::uint16_t>(seed % 25);
      face.repeatX = static_cast<std::uint8_t>(1 + (seed >> 8) % 4);
      face.repeatY = static_cast<std::uint8_t>(1 + (seed >> 12) % 4);
    }
  }
}

// A 256 × 64 × 256 grid and the records of 1,000 cells spread over it.
struct StrokeWork {
  cme::CubeMap map;
  cme::StartPosition start;
  std::vector<std::size_t> records;

  StrokeWork() {
    cme::ResizeCubeMap(map, 255, 63, 255);
    Fill(map, 777);
    for (std::size_t n = 0; n < STROKE_CELLS; ++n) {
      records.push_back((n * 4099 + 17) % map.cells.size());
    }
  }
};

StrokeWork& Stroke() {
  static StrokeWork work;
  return work;
}

// The cell (i, j, k) of a record number of the work's grid.
struct CellIndex {
  std::int64_t i, j, k;
};
CellIndex IndexOf(const cme::CubeMap& map, std::size_t record) {
  const auto column = static_cast<std::size_t>(map.maxZ + 1);
  const auto plane = column * static_cast<std::size_t>(map.maxY + 1);
  return CellIndex{static_cast<std::int64_t>(record / plane),
                   static_cast<std::int64_t>(record % plane / column),
                   static_cast<std::int64_t>(record % column)};
}

// One stroke that changes every one of the 1,000 cells, through the
// document's transaction as the edit commands change cells.
void RecordStroke(cme::MapDocument& document, const StrokeWork& w) {
  cme::BeginTransaction(document);
  cme::MapTransaction change(document);
  for (std::size_t record : w.records) {
    const CellIndex c = IndexOf(document.map, record);
    cme::CubeCell& cell = cme::ChangeCell(change, c.i, c.j, c.k);
    cell.solid ^= 1;
    cell.faces[2].texture ^= 3;
  }
  cme::StartPosition start = document.start;
  start.roll = (start.roll + 1) % 360;
  cme::ChangeStart(change, start);
  cme::CommitTransaction(document);
}

// The work's grid as a document (moved in and out, so that the grid is
// made once).
struct DocumentOfWork {
  StrokeWork& w;
  cme::MapDocument document;
  explicit DocumentOfWork(StrokeWork& work) : w(work) {
    document.map = std::move(w.map);
    document.start = w.start;
    cme::StartNewHistory(document, "work.cbm");
  }
  ~DocumentOfWork() {
    w.map = std::move(document.map);
    w.start = document.start;
  }
};

void BM_RecordStrokeOf1000Cells(benchmark::State& state) {
  DocumentOfWork d(Stroke());
  for (auto _ : state) {
    RecordStroke(d.document, d.w);
    state.PauseTiming();
    cme::StartNewHistory(d.document, "work.cbm");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordStrokeOf1000Cells)->Unit(benchmark::kMicrosecond);

void BM_UndoAndRedoOf1000CellStroke(benchmark::State& state) {
  DocumentOfWork d(Stroke());
  RecordStroke(d.document, d.w);
  for (auto _ : state) {
    cme::UndoChange(d.document);
    cme::RedoChange(d.document);
    benchmark::ClobberMemory();
  }
  const cme::UndoHistory& history = d.document.history;
  state.counters["bytes_per_step"] = static_cast<double>(history.memory);
  state.counters["bytes_per_cell"] =
      static_cast<double>(history.memory) / static_cast<double>(STROKE_CELLS);
}
BENCHMARK(BM_UndoAndRedoOf1000CellStroke)->Unit(benchmark::kMicrosecond);

// Reference: writing 1,000 whole cell records twice (as undo and redo do),
// from a packed block, to the same spread-out places in the grid.
void BM_PlainCopyOf1000CellsTwice(benchmark::State& state) {
  StrokeWork& w = Stroke();
  std::vector<cme::CubeCell> saved(STROKE_CELLS);
  for (std::size_t n = 0; n < STROKE_CELLS; ++n) saved[n] = w.map.cells[w.records[n]];
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t n = 0; n < STROKE_CELLS; ++n) w.map.cells[w.records[n]] = saved[n];
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainCopyOf1000CellsTwice)->Unit(benchmark::kMicrosecond);

// A temporary folder for the recovery files the worker writes.
struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cme-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Bounds of the two grids: the demo map's size and 256 × 64 × 256.
const std::int64_t GRIDS[2][3] = {{39, 13, 39}, {255, 63, 255}};

// The frames of one autosave as the editor runs them: the frame that begins
// it (BeginAutosave) and each later frame's share of the copy
// (ContinueAutosave) until the worker has it; the worker's write is not
// timed. Reported: start_frame_ms, the mean cost of the frame that begins
// it; slowest_frame_ms, the most any one of those frames cost (median over
// the autosaves); the same in the thread's CPU time (*_cpu_ms), which other
// programs on a busy machine do not stretch; frames, how many frames the
// copy took.
void BM_FramesOfAnAutosave(benchmark::State& state) {
  const auto* bounds = GRIDS[state.range(0)];
  static Folder folder;
  cme::MapDocument document;
  cme::ResizeCubeMap(document.map, bounds[0], bounds[1], bounds[2]);
  Fill(document.map, 99);
  document.start = cme::StartPosition{1000, 700, 1000, 0, 0, 0};
  cme::StartNewHistory(document, folder.path + "/map.cbm");
  cme::Autosaver saver;
  cme::SetAutosaveIdentity(saver, cme::RecoveryIdentityOf(document.name));
  document.snapshot = &saver.snapshot;
  cme::StartAutosaver(saver);
  cme::PrepareAutosaveCopy(saver, document.map.cells.size());
  double startTotal = 0, startCpuTotal = 0;
  std::vector<double> slowest, slowestCpu;
  std::size_t frames = 0;
  std::uint64_t written = 0;
  // Elapsed time counts whatever else the machine runs meanwhile; the
  // thread's CPU time counts the frame's own work.
  auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    double cpuBegin = cpuNow();
    if (cme::BeginAutosave(saver, document.map, document.start, ++written) !=
        cme::CopyResult::Ready) {
      state.SkipWithError("autosave not begun");
      break;
    }
    double cpu = cpuNow() - cpuBegin;
    auto end = std::chrono::steady_clock::now();
    double most = std::chrono::duration<double>(end - begin).count();
    double mostCpu = cpu;
    startTotal += most;
    startCpuTotal += cpu;
    frames = 1;
    while (saver.copying) {
      begin = std::chrono::steady_clock::now();
      cpuBegin = cpuNow();
      cme::ContinueAutosave(saver);
      cpu = cpuNow() - cpuBegin;
      end = std::chrono::steady_clock::now();
      most = std::max(most, std::chrono::duration<double>(end - begin).count());
      mostCpu = std::max(mostCpu, cpu);
      ++frames;
    }
    slowest.push_back(most);
    slowestCpu.push_back(mostCpu);
    state.SetIterationTime(most);
    state.PauseTiming();
    cme::WaitForAutosave(saver);  // the write itself is the worker's, not the frames'
    for (const cme::RecoveryFile& file : cme::ListRecoveries(cme::RecoveryIdentityOf(document.name))) {
      std::filesystem::remove(file.path);
    }
    state.ResumeTiming();
  }
  cme::StopAutosaver(saver);
  if (slowest.empty()) return;
  std::sort(slowest.begin(), slowest.end());
  std::sort(slowestCpu.begin(), slowestCpu.end());
  const double autosaves = static_cast<double>(slowest.size());
  state.counters["start_frame_ms"] = 1000.0 * startTotal / autosaves;
  state.counters["start_frame_cpu_ms"] = 1000.0 * startCpuTotal / autosaves;
  state.counters["slowest_frame_ms"] = 1000.0 * slowest[slowest.size() / 2];
  state.counters["slowest_frame_cpu_ms"] = 1000.0 * slowestCpu[slowestCpu.size() / 2];
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["grid_bytes"] = static_cast<double>(document.map.cells.size() * sizeof(cme::CubeCell));
}
// Every iteration also has the worker write the file (untimed), so the
// iterations are counted out.
BENCHMARK(BM_FramesOfAnAutosave)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(BM_FramesOfAnAutosave)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Reference: a plain copy of the same grid's bytes into a block made before.
void BM_PlainCopyOfTheGrid(benchmark::State& state) {
  const auto* bounds = GRIDS[state.range(0)];
  cme::CubeMap map;
  cme::ResizeCubeMap(map, bounds[0], bounds[1], bounds[2]);
  Fill(map, 99);
  std::vector<cme::CubeCell> copy(map.cells.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), map.cells.data(), map.cells.size() * sizeof(cme::CubeCell));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainCopyOfTheGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
