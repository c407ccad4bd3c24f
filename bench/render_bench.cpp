// Frame cost of the scene renderer on the real OpenGL driver: drawScene
// followed by PresentFrame, for the view of a fresh 16 x 16 x 16 map from
// its empty centre cell (6 faces) and for a checkerboard of the same size,
// where every solid cell shows each face that has a neighbour in the grid
// (the most faces a 16 x 16 x 16 grid can show: 11,520).
// Needs a display; under Xvfb with Mesa's software renderer:
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON
//   cmake --build build-bench --target render_bench
//   cd build-bench/run-files && xvfb-run -a -s "-screen 0 1024x768x24" ../bench/render_bench
//
// Run it from a folder that holds Textures/ to draw textured faces.
// BM_DemoMapStartViewOverlayOnVsOff gives the information overlay's cost as
// the ratio on_vs_off of frames with and without it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "edit/edit_commands.h"
#include "platform/window.h"
#include "render/info_overlay.h"
#include "render/scene_renderer.h"
#include "render/texture_library.h"
#include "world/cube_map.h"
#include "world/map_file.h"

namespace {

constexpr const char* DEMO_MAP_NAME = "Mudhaven.cbm";

struct Scene {
  bool ready = false;
  std::string error;
  cme::TextureTable textures;
};

Scene& OpenScene() {
  static Scene scene = [] {
    Scene s;
    s.ready = cme::OpenGraphicsWindow(1024, 768, 32, 2, true, s.error);
    if (s.ready) {
      cme::ApplyGlDefaults();
      cme::LoadTextureLibrary(s.textures);
    }
    return s;
  }();
  return scene;
}

// A 16 x 16 x 16 grid; `checkerboard` makes every other cell solid, else
// every cell but the centre one is. Faces cycle through the 25 textures.
cme::CubeMap Grid(bool checkerboard) {
  cme::CubeMap map;
  map.maxX = map.maxY = map.maxZ = 15;
  map.cells.assign(16 * 16 * 16, cme::CubeCell{});
  for (std::int64_t i = 0; i <= 15; ++i) {
    for (std::int64_t j = 0; j <= 15; ++j) {
      for (std::int64_t k = 0; k <= 15; ++k) {
        cme::CubeCell& cell = cme::CellAt(map, i, j, k);
        cell.solid = checkerboard ? (i + j + k) % 2 : 1;
        for (int slot = 0; slot < 6; ++slot) {
          cell.faces[slot] = cme::FaceParams{static_cast<std::uint16_t>((i + j + k + slot) % 25), 1, 1};
        }
      }
    }
  }
  if (!checkerboard) cme::CellAt(map, 7, 7, 7).solid = 0;
  return map;
}

void DrawFrames(benchmark::State& state, bool checkerboard) {
  Scene& scene = OpenScene();
  if (!scene.ready) {
    state.SkipWithError(("no OpenGL window: " + scene.error).c_str());
    return;
  }
  const cme::CubeMap map = Grid(checkerboard);
  const cme::StartPosition start{750, 750, 750, 0, 0, 0};
  cme::Camera camera;
  camera.x = camera.y = camera.z = 750;
  // The library's iteration count reads 0 inside the loop, so the frames
  // are counted here: each frame turns the camera by one degree.
  std::int64_t frame = 0;
  for (auto _ : state) {
    camera.pan = static_cast<float>(frame++ % 360);
    cme::drawScene(map, start, camera, scene.textures);
    cme::PresentFrame();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FreshMapFromItsCentre(benchmark::State& state) { DrawFrames(state, false); }
void BM_CheckerboardFromItsCentre(benchmark::State& state) { DrawFrames(state, true); }

// The window and the demo map (Mudhaven.cbm in the working folder), with
// the camera at its start point; false, with the benchmark skipped, when
// either is missing.
bool OpenDemoView(benchmark::State& state, Scene*& scene, cme::CubeMap& map,
                  cme::StartPosition& start, cme::Camera& camera) {
  scene = &OpenScene();
  if (!scene->ready) {
    state.SkipWithError(("no OpenGL window: " + scene->error).c_str());
    return false;
  }
  if (cme::ReadMapFile(DEMO_MAP_NAME, map, start) != cme::MapFileStatus::Ok) {
    state.SkipWithError("Mudhaven.cbm not found in the working folder");
    return false;
  }
  camera.x = static_cast<float>(start.originX);
  camera.y = static_cast<float>(start.originY);
  camera.z = static_cast<float>(start.originZ);
  return true;
}

// The demo map (Mudhaven.cbm in the working folder) from its start point,
// looking level in each of eight directions (pan = the argument): the
// slowest of them is the busiest view from there.
void BM_DemoMapFromItsStart(benchmark::State& state) {
  Scene* view = nullptr;
  cme::CubeMap map;
  cme::StartPosition start;
  cme::Camera camera;
  if (!OpenDemoView(state, view, map, start, camera)) return;
  Scene& scene = *view;
  camera.pan = static_cast<float>(state.range(0));
  for (auto _ : state) {
    cme::drawScene(map, start, camera, scene.textures);
    cme::PresentFrame();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The information overlay's cost on the demo map's start view: frames
// with and without it, alternating within one run so that both see the
// same machine load; each half is timed on its own. Reported: the mean
// frame time of each and the median ratio (on / off) of the pairs. The overlay's text stays
// the same from frame to frame, as while the user looks around one face.
void BM_DemoMapStartViewOverlayOnVsOff(benchmark::State& state) {
  Scene* view = nullptr;
  cme::CubeMap map;
  cme::StartPosition start;
  cme::Camera camera;
  if (!OpenDemoView(state, view, map, start, camera)) return;
  Scene& scene = *view;
  camera.pan = static_cast<float>(start.pan);
  camera.tilt = static_cast<float>(start.tilt);
  camera.roll = static_cast<float>(start.roll);
  cme::TrigTables tables;
  cme::FillTrigTables(tables);
  const cme::FaceClipboard clipboard;
  const std::string name = DEMO_MAP_NAME;
  cme::OverlayCache cache;
  // Arg 1: as the editor draws it, the scene left out under the box.
  const bool underTheBox = state.range(0) == 1;
  double cpuOn = 0, cpuOff = 0;
  auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  auto frame = [&](bool overlay) {
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = cpuNow();
    if (overlay) {
      const cme::OverlayContent content =
          cme::OverlayContentFor(name, false, map, camera, tables, 0, scene.textures, clipboard);
      if (underTheBox) {
        cme::DrawSceneUnderInfoOverlay(content, nullptr, map, start, camera, scene.textures, 1024,
                                       768, cache);
      } else {
        cme::drawScene(map, start, camera, scene.textures);
        cme::DrawInfoOverlay(content, camera, scene.textures, 1024, 768, cache);
      }
    } else {
      cme::drawScene(map, start, camera, scene.textures);
    }
    cme::PresentFrame();
    (overlay ? cpuOn : cpuOff) += cpuNow() - cpuBegin;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  };
  frame(true);  // the overlay's text drawn once, as in the editor's first frame
  double off = 0, on = 0;
  bool onFirst = false;
  std::vector<double> ratios;
  ratios.reserve(100000);
  for (auto _ : state) {
    // Which of the two goes first changes every time, so that neither
    // always follows the other.
    const double a = frame(onFirst);
    const double b = frame(!onFirst);
    const double withOverlay = onFirst ? a : b;
    const double without = onFirst ? b : a;
    on += withOverlay;
    off += without;
    if (ratios.size() < ratios.capacity()) ratios.push_back(withOverlay / without);
    onFirst = !onFirst;
    state.SetIterationTime(a + b);
  }
  const double frames = static_cast<double>(state.iterations());
  if (frames > 0 && !ratios.empty()) {
    // The median of the pairs' ratios: a pair that another program on the
    // machine slowed down does not move it, as it moves the means.
    std::sort(ratios.begin(), ratios.end());
    state.counters["off_ms"] = 1000.0 * off / frames;
    state.counters["on_ms"] = 1000.0 * on / frames;
    state.counters["on_vs_off"] = ratios[ratios.size() / 2];
    // The process's CPU (the driver's threads included), summed.
    state.counters["cpu_on_vs_off"] = cpuOn / cpuOff;
  }
}

BENCHMARK(BM_FreshMapFromItsCentre)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckerboardFromItsCentre)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoMapFromItsStart)->DenseRange(0, 315, 45)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Arg 0: the overlay drawn over the whole scene; arg 1: the scene left out
// under the overlay's box (DrawSceneUnder), as the editor draws it.
BENCHMARK(BM_DemoMapStartViewOverlayOnVsOff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->MinTime(5.0);

}  // namespace
