// Cost of one frame's live values in the status panel: writeLiveValues
// with changing numbers, written to a pseudo-terminal that another thread
// drains, as a terminal emulator would.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCME_BENCH=ON
//   cmake --build build-bench --target status_bench && build-bench/bench/status_bench
#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

#include "camera/camera.h"
#include "status/status_panel.h"

namespace {

void BM_LiveValuesToATerminal(benchmark::State& state) {
  int terminal = -1, screen = -1;
  if (::openpty(&terminal, &screen, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  // Whatever reaches the terminal is read and counted, so writes never block.
  std::int64_t received = 0;
  std::thread drain([terminal, &received] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(terminal, buffer, sizeof buffer)) > 0) received += got;
  });

  std::fflush(stdout);
  const int savedOutput = ::dup(STDOUT_FILENO);
  ::dup2(screen, STDOUT_FILENO);

  cme::Camera camera{1050.5f, 450.25f, 1299.75f, 90.0f, 2.5f, 335.0f};
  cme::MouseLook mouse{511, 383, 511, 383, 0, 0};
  std::int64_t fps = 160;
  for (auto _ : state) {
    cme::writeLiveValues(camera, fps, mouse);
    camera.z -= 0.37f;
    camera.roll *= 0.9f;
    fps = 150 + (fps + 7) % 20;
  }

  ::dup2(savedOutput, STDOUT_FILENO);
  ::close(savedOutput);
  ::close(screen);  // the last end of the terminal: the drain's read ends
  drain.join();
  ::close(terminal);
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(received) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LiveValuesToATerminal)->Unit(benchmark::kMicrosecond);

}  // namespace
