// Start-up to the first frame: the editor (as users start it, in a
// terminal, on the demo map) beside a bare program that opens the same
// window, uploads the same 25 textures and draws one frame
// (start_reference). Each is started on a pseudo-terminal of 40 rows and
// timed from the start of the process to the moment its first frame goes to
// the screen: for the editor, when the first line of live values (row 1,
// "X:") reaches the terminal, which the first frame writes just before it
// presents the image; for the reference, its "ready". Then it is ended. The
// two are started in turn, so that both see the same machine load.
//
// Needs a display and Textures/ and Mudhaven.cbm in the working folder:
//
//   cd build/bench/run-files && xvfb-run -a -s "-screen 0 1024x768x24" ../bench/start_bench
//
// Reported: ratio, the median over the pairs of editor time / reference
// time (goal: at most 1.05); editor_ms and reference_ms, the mean of each;
// the same for the CPU time each process used (cpu_ratio, editor_cpu_ms,
// reference_cpu_ms); and the mean of the pages each touched for the first
// time (editor_faults, reference_faults: minor page faults, each a cost of
// its own on a virtual machine).
#include <benchmark/benchmark.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Starts the program on a new pseudo-terminal and gives the seconds until
// `marker` appears in its output; negative when it ends or stays silent for
// 20 s first. The program is ended either way; `cpuSeconds` gets the CPU
// time it used (its threads included) up to its end, which follows the
// marker at once; `faults`, its minor page faults.
double SecondsUntil(const char* program, const std::string& marker, double& cpuSeconds,
                    double& faults) {
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 100;
  int terminal = -1;
  const double begin = Now();
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child < 0) return -1;
  if (child == 0) {
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  double seconds = -1;
  for (;;) {
    pollfd wait{terminal, POLLIN, 0};
    if (::poll(&wait, 1, 20000) <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find(marker) != std::string::npos) {
      seconds = Now() - begin;
      break;
    }
  }
  ::kill(child, SIGKILL);
  rusage usage{};
  ::wait4(child, nullptr, 0, &usage);
  cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  faults = static_cast<double>(usage.ru_minflt);
  ::close(terminal);
  return seconds;
}

void BM_StartUpVsBareWindow(benchmark::State& state) {
  // The live values' first line: colour sequence, then "X:".
  const std::string editorMarker = "mX:";
  std::vector<double> ratios, cpuRatios;
  double editorTotal = 0, referenceTotal = 0, editorCpuTotal = 0, referenceCpuTotal = 0;
  double editorFaultsTotal = 0, referenceFaultsTotal = 0;
  bool editorFirst = true;
  for (auto _ : state) {
    double editor = 0, reference = 0, editorCpu = 0, referenceCpu = 0;
    double editorFaults = 0, referenceFaults = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == editorFirst) {
        editor = SecondsUntil(CME_EDITOR_PATH, editorMarker, editorCpu, editorFaults);
      } else {
        reference = SecondsUntil(CME_START_REFERENCE_PATH, "ready", referenceCpu, referenceFaults);
      }
    }
    if (editor <= 0 || reference <= 0) {
      state.SkipWithError("a program did not show its first frame (a display, Textures/ and "
                          "Mudhaven.cbm in the working folder needed)");
      return;
    }
    editorFirst = !editorFirst;
    editorTotal += editor;
    referenceTotal += reference;
    ratios.push_back(editor / reference);
    editorCpuTotal += editorCpu;
    referenceCpuTotal += referenceCpu;
    editorFaultsTotal += editorFaults;
    referenceFaultsTotal += referenceFaults;
    if (referenceCpu > 0) cpuRatios.push_back(editorCpu / referenceCpu);
    state.SetIterationTime(editor + reference);
  }
  std::sort(ratios.begin(), ratios.end());
  const double pairs = static_cast<double>(ratios.size());
  state.counters["editor_ms"] = 1000.0 * editorTotal / pairs;
  state.counters["reference_ms"] = 1000.0 * referenceTotal / pairs;
  state.counters["ratio"] = ratios[ratios.size() / 2];
  // CPU time moves less than elapsed time when other programs load the
  // machine; work moved to helper threads shows only in elapsed time.
  state.counters["editor_cpu_ms"] = 1000.0 * editorCpuTotal / pairs;
  state.counters["reference_cpu_ms"] = 1000.0 * referenceCpuTotal / pairs;
  state.counters["editor_faults"] = editorFaultsTotal / pairs;
  state.counters["reference_faults"] = referenceFaultsTotal / pairs;
  if (!cpuRatios.empty()) {
    std::sort(cpuRatios.begin(), cpuRatios.end());
    state.counters["cpu_ratio"] = cpuRatios[cpuRatios.size() / 2];
  }
}
BENCHMARK(BM_StartUpVsBareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(40);

}  // namespace
