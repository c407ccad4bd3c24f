// CPU per frame of the running editor beside the drawing alone: the
// editor's own frame (RunFrame: map commands, camera, edits, collision,
// scene, overlay, panel, frame counter, unsaved work, presentation) on the
// demo map's start view, with nothing pressed, and a frame that only draws
// the same image (the scene and the same overlay) and presents it. The two
// alternate, so that both see the same machine load; the process's CPU time
// (the driver's threads included) is taken around each. Standard output is
// a pseudo-terminal that another thread drains, as a terminal emulator
// would, so the panel is written as in a real run.
//
// Needs a display and Textures/ and Mudhaven.cbm in the working folder:
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON -DCME_TESTS=OFF
//   cmake --build build/bench
//   cd build/bench/run-files && xvfb-run -a -s "-screen 0 1024x768x24" ../bench/frame_bench
//
// Reported: cpu_ratio, the editor frames' CPU / the drawing-alone frames'
// CPU (goal: at most 1.01 against the scene with the overlay, at most 1.02
// against the scene alone), with cpu_ratio_median, the median over the
// pairs; editor_cpu_ms and drawing_cpu_ms, the mean CPU of each; wall_ratio,
// the median ratio of elapsed times.
#include <benchmark/benchmark.h>

#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/editor_state.h"
#include "platform/window.h"
#include "render/info_overlay.h"
#include "render/scene_renderer.h"

namespace {

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Standard output on a pseudo-terminal for as long as it lives; what reaches
// the terminal is read and dropped, so writes never block.
struct TerminalOnStdout {
  int terminal = -1, screen = -1, saved = -1;
  std::thread drain;

  bool Open() {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    if (::openpty(&terminal, &screen, nullptr, nullptr, &size) != 0) return false;
    drain = std::thread([fd = terminal] {
      char buffer[4096];
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
    });
    std::fflush(stdout);
    saved = ::dup(STDOUT_FILENO);
    ::dup2(screen, STDOUT_FILENO);
    return true;
  }
  ~TerminalOnStdout() {
    if (terminal < 0) return;
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(screen);  // the last end of the terminal: the drain's read ends
    drain.join();
    ::close(terminal);
  }
};

void BM_EditorFrameVsDrawingAlone(benchmark::State& state) {
  TerminalOnStdout terminal;
  if (!terminal.Open()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  static cme::EditorState editor;
  static bool started = false;
  static int status = 0;
  if (!started) {
    editor.mapFile = "Mudhaven.cbm";
    started = cme::StartUp(editor, status);
  }
  if (!started) {
    state.SkipWithError("the editor did not start (a display, Textures/ and Mudhaven.cbm needed)");
    return;
  }
  for (int frame = 0; frame < 30; ++frame) cme::RunFrame(editor);  // settled at rest

  // The same image as the editor's frame: its scene and its overlay, the
  // overlay's content made once, as a program that only draws would have it.
  const cme::OverlayContent content = cme::OverlayContentFor(
      editor.document.name, false, editor.document.map, editor.camera, editor.trig, editor.selectedFace,
      editor.textures, editor.clipboard, editor.notice);
  const bool withOverlay = state.range(0) == 0;
  auto drawingAlone = [&] {
    cme::drawScene(editor.document.map, editor.document.start, editor.camera, editor.textures);
    if (withOverlay) {
      cme::DrawInfoOverlay(content, editor.camera, editor.textures, cme::WINDOW_WIDTH,
                           cme::WINDOW_HEIGHT, editor.overlay);
    }
    cme::PresentFrame();
  };

  std::vector<double> cpuRatios, wallRatios;
  double editorCpu = 0, drawingCpu = 0;
  bool editorFirst = true;
  for (auto _ : state) {
    double cpu[2] = {0, 0}, wall[2] = {0, 0};  // [0] editor, [1] drawing alone
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (turn == 0) == editorFirst ? 0 : 1;
      const double cpuBegin = Now(CLOCK_PROCESS_CPUTIME_ID);
      const double wallBegin = Now(CLOCK_MONOTONIC);
      if (which == 0) {
        cme::RunFrame(editor);
      } else {
        drawingAlone();
      }
      cpu[which] = Now(CLOCK_PROCESS_CPUTIME_ID) - cpuBegin;
      wall[which] = Now(CLOCK_MONOTONIC) - wallBegin;
    }
    editorFirst = !editorFirst;
    editorCpu += cpu[0];
    drawingCpu += cpu[1];
    cpuRatios.push_back(cpu[0] / cpu[1]);
    wallRatios.push_back(wall[0] / wall[1]);
    state.SetIterationTime(wall[0] + wall[1]);
  }
  if (cpuRatios.empty()) return;
  std::sort(cpuRatios.begin(), cpuRatios.end());
  std::sort(wallRatios.begin(), wallRatios.end());
  const double pairs = static_cast<double>(cpuRatios.size());
  state.counters["editor_cpu_ms"] = 1000.0 * editorCpu / pairs;
  state.counters["drawing_cpu_ms"] = 1000.0 * drawingCpu / pairs;
  // CPU of the driver's threads may fall into the next frame's time, so the
  // ratio is taken of the sums; the median of the pairs is shown beside it.
  state.counters["cpu_ratio"] = editorCpu / drawingCpu;
  state.counters["cpu_ratio_median"] = cpuRatios[cpuRatios.size() / 2];
  state.counters["wall_ratio"] = wallRatios[wallRatios.size() / 2];
}
// Arg 0: the reference draws the scene and the same overlay; arg 1: the
// scene alone, as with the overlay hidden (what the overlay costs the
// editor's frame, shown as it is at start-up).
BENCHMARK(BM_EditorFrameVsDrawingAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->MinTime(10.0);

}  // namespace
