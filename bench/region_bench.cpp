// Region operations on a whole 256 x 64 x 256 map (4,194,304 cells, 105 MB
// of records), each beside a plain copy of the same records in the same run:
// pairs of (reference, operation) in alternating order, counter `ratio` =
// the median over the pairs of operation time / reference time.
// - fill, clear, paint and paste, each one undo step of the whole map (goal
//   ratio at most 3), beside a copy of the grid's records into fresh memory
//   (what keeping the records before costs at least: the step's block is
//   fresh memory too) and beside a copy into memory made before;
// - undo and redo of each (goal at most 2), beside a copy of the records
//   into memory made before (undo and redo allocate nothing).
// Before each pair the map is put back and the history emptied, outside the
// timing.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON -DCME_TESTS=OFF
//   cmake --build build/bench --target region_bench
//   build/bench/bench/region_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "edit/map_document.h"
#include "edit/region_ops.h"
#include "world/cell_box.h"
#include "world/cube_map.h"

namespace {

const cme::CellBox WHOLE{{0, 0, 0}, {255, 63, 255}};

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

// The map, a copy of it to put it back from, a block made before for the
// references, and a clipboard of the whole map turned and mirrored.
struct Work {
  cme::MapDocument document;
  std::vector<cme::CubeCell> original;
  std::vector<cme::CubeCell> target;
  cme::RegionClipboard clipboard;

  Work() {
    cme::ResizeCubeMap(document.map, 255, 63, 255);
    Fill(document.map, 2026);
    original = document.map.cells;
    target = original;
    cme::CopyRegion(document.map, WHOLE, clipboard);
    cme::TurnRegionQuarter(clipboard);
    cme::MirrorRegionX(clipboard);
    cme::StartNewHistory(document, "work.cbm");
  }

  void PutBack() {
    cme::StartNewHistory(document, "work.cbm");
    std::memcpy(document.map.cells.data(), original.data(),
                original.size() * sizeof(cme::CubeCell));
  }
};

Work& TheWork() {
  static Work work;
  return work;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `reference` and `measured` in turn, the order alternating from pair
// to pair, each after `prepare` (untimed) and followed by `finish`
// (untimed); reports mean times and the median of measured / reference.
void Pairs(benchmark::State& state, const std::function<void()>& prepare,
           const std::function<void()>& reference, const std::function<void()>& measured,
           const std::function<void()>& finish) {
  std::vector<double> ratios;
  double referenceTotal = 0, measuredTotal = 0;
  bool referenceFirst = true;
  for (auto _ : state) {
    double referenceSeconds = 0, measuredSeconds = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool runReference = (turn == 0) == referenceFirst;
      prepare();
      const auto begin = std::chrono::steady_clock::now();
      (runReference ? reference : measured)();
      benchmark::ClobberMemory();
      (runReference ? referenceSeconds : measuredSeconds) = Seconds(begin);
      finish();
    }
    referenceFirst = !referenceFirst;
    referenceTotal += referenceSeconds;
    measuredTotal += measuredSeconds;
    ratios.push_back(measuredSeconds / referenceSeconds);
    state.SetIterationTime(referenceSeconds + measuredSeconds);
  }
  std::sort(ratios.begin(), ratios.end());
  const double pairs = static_cast<double>(ratios.size());
  state.counters["reference_ms"] = 1000.0 * referenceTotal / pairs;
  state.counters["measured_ms"] = 1000.0 * measuredTotal / pairs;
  state.counters["ratio"] = ratios[ratios.size() / 2];
}

using Operation = void (*)(Work&);

void FillWhole(Work& w) { cme::FillRegion(w.document, WHOLE, cme::FaceClipboard{3, 2, 2}); }
void ClearWhole(Work& w) { cme::ClearRegion(w.document, WHOLE); }
void PaintWhole(Work& w) { cme::PaintRegion(w.document, WHOLE, cme::FaceClipboard{7, 1, 4}, 0); }
void PasteWhole(Work& w) { cme::PasteRegion(w.document, w.clipboard, cme::CellIndex{0, 0, 0}); }

const Operation OPERATIONS[] = {FillWhole, ClearWhole, PaintWhole, PasteWhole};
const char* const NAMES[] = {"fill", "clear", "paint", "paste"};

// The records copied into fresh memory, released outside the timing.
std::vector<cme::CubeCell> freshCopy;

void CopyIntoFreshMemory() { freshCopy = TheWork().document.map.cells; }
void CopyIntoMemoryMadeBefore() {
  Work& w = TheWork();
  std::memcpy(w.target.data(), w.document.map.cells.data(),
              w.target.size() * sizeof(cme::CubeCell));
}
void ReleaseFreshCopy() { std::vector<cme::CubeCell>().swap(freshCopy); }

// The operation as one undo step, beside a copy into fresh memory (arg 1:
// into memory made before).
void BM_OperationVsPlainCopy(benchmark::State& state) {
  Work& w = TheWork();
  const Operation operation = OPERATIONS[state.range(0)];
  state.SetLabel(std::string(NAMES[state.range(0)]) +
                 (state.range(1) == 0 ? " vs copy into fresh memory" : " vs copy into memory made before"));
  Pairs(
      state, [&] { w.PutBack(); },
      state.range(1) == 0 ? std::function<void()>(CopyIntoFreshMemory)
                          : std::function<void()>(CopyIntoMemoryMadeBefore),
      [&] { operation(w); },
      [&] {
        ReleaseFreshCopy();
        w.PutBack();
      });
}
BENCHMARK(BM_OperationVsPlainCopy)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

// Undo (arg 1 = 0) or redo (1) of the operation's step, beside a copy into
// memory made before.
void BM_UndoRedoVsPlainCopy(benchmark::State& state) {
  Work& w = TheWork();
  const Operation operation = OPERATIONS[state.range(0)];
  const bool undo = state.range(1) == 0;
  state.SetLabel(std::string(undo ? "undo of " : "redo of ") + NAMES[state.range(0)]);
  w.PutBack();
  operation(w);
  if (!undo) cme::UndoChange(w.document);
  Pairs(
      state, [] {}, CopyIntoMemoryMadeBefore,
      [&] {
        if (undo) {
          cme::UndoChange(w.document);
        } else {
          cme::RedoChange(w.document);
        }
      },
      [&] {
        // Back to where the step can be undone (or redone) again.
        const bool done = w.document.history.position == 1;
        if (undo && !done) cme::RedoChange(w.document);
        if (!undo && done) cme::UndoChange(w.document);
      });
  w.PutBack();
}
BENCHMARK(BM_UndoRedoVsPlainCopy)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

// Each operation over the whole of a map of the demo map's size (40 x 14 x
// 40 cells; the demo map's own cells are made by the build's tool, which the
// benchmarks do not run): the most an operation of the editor's frame costs
// on it, with the recount of the selection's solid cells that the overlay
// makes after it. Counter `operation_ms`: the mean over the runs; the frame
// that runs it costs that much more than a plain frame (goal: under 1 ms).
// Beside it, `copy_ms`: a plain copy of the same records in the same run.
void BM_OperationOnDemoMapSize(benchmark::State& state) {
  static const cme::CellBox DEMO{{0, 0, 0}, {39, 13, 39}};
  cme::MapDocument document;
  cme::ResizeCubeMap(document.map, 39, 13, 39);
  Fill(document.map, 7);
  const std::vector<cme::CubeCell> original = document.map.cells;
  std::vector<cme::CubeCell> target = original;
  cme::RegionClipboard clipboard;
  cme::CopyRegion(document.map, DEMO, clipboard);
  cme::TurnRegionQuarter(clipboard);
  const std::int64_t which = state.range(0);
  state.SetLabel(NAMES[which]);
  double operationTotal = 0, copyTotal = 0;
  std::int64_t solid = 0;
  for (auto _ : state) {
    cme::StartNewHistory(document, "demo.cbm");
    std::memcpy(document.map.cells.data(), original.data(), original.size() * sizeof(cme::CubeCell));
    auto begin = std::chrono::steady_clock::now();
    std::memcpy(target.data(), document.map.cells.data(), target.size() * sizeof(cme::CubeCell));
    benchmark::ClobberMemory();
    copyTotal += Seconds(begin);
    begin = std::chrono::steady_clock::now();
    switch (which) {
      case 0: cme::FillRegion(document, DEMO, cme::FaceClipboard{3, 2, 2}); break;
      case 1: cme::ClearRegion(document, DEMO); break;
      case 2: cme::PaintRegion(document, DEMO, cme::FaceClipboard{7, 1, 4}, 0); break;
      default: cme::PasteRegion(document, clipboard, cme::CellIndex{0, 0, 0}); break;
    }
    solid += cme::CountSolidCells(document.map, DEMO);
    benchmark::ClobberMemory();
    const double seconds = Seconds(begin);
    operationTotal += seconds;
    state.SetIterationTime(seconds);
  }
  benchmark::DoNotOptimize(solid);
  const double runs = static_cast<double>(state.iterations());
  state.counters["operation_ms"] = 1000.0 * operationTotal / runs;
  state.counters["copy_ms"] = 1000.0 * copyTotal / runs;
}
BENCHMARK(BM_OperationOnDemoMapSize)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(200);

}  // namespace
