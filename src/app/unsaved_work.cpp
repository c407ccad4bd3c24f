#include "app/unsaved_work.h"

#include <algorithm>
#include <cstring>

#include "edit/map_commands.h"
#include "world/map_file.h"

namespace cme {

std::string RecoveryFileName(const std::string& mapName) {
  if (mapName.empty()) return std::string(NEW_MAP_RECOVERY_STEM) + ".unsaved.cbm";
  const std::size_t slash = mapName.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = mapName.find_last_of('.');
  // A dot that starts the file's name (".castle") is no extension.
  const bool hasExtension = dot != std::string::npos && dot > base;
  return mapName.substr(0, hasExtension ? dot : mapName.size()) + ".unsaved.cbm";
}

void MakeWindowTitle(const std::string& mapName, bool unsaved, std::string& title) {
  title.assign("cubemap-editor - ");
  title.append(mapName.empty() ? std::string_view(NEW_MAP_NAME) : std::string_view(mapName));
  if (unsaved) title.append(" *");
}

bool AutosaveDue(AutosaveTimer& timer, bool unsaved, std::uint64_t state, double now) {
  if (unsaved && !timer.wasUnsaved && timer.due <= now) {
    // The mark has just come on and no interval is running: it starts now.
    timer.due = now + AUTOSAVE_INTERVAL_SECONDS;
  }
  timer.wasUnsaved = unsaved;
  if (!unsaved || now < timer.due || state == timer.writtenState) return false;
  timer.writtenState = state;
  timer.due = now + AUTOSAVE_INTERVAL_SECONDS;
  return true;
}

void ResetAutosaveTimer(AutosaveTimer& timer) { timer = AutosaveTimer{}; }

namespace {

void Work(Autosaver& saver) {
  std::unique_lock<std::mutex> held(saver.lock);
  for (;;) {
    saver.wake.wait(held, [&] { return saver.pending || saver.quit; });
    if (!saver.pending) return;  // quit with no job left
    saver.pending = false;
    // The copy is the worker's alone while `busy` is set: write it unlocked.
    held.unlock();
    std::string error;
    const bool ok = SaveCubeMap(saver.name, saver.copy, saver.start, error);
    held.lock();
    saver.failed = !ok;
    saver.error = error;
    saver.outcomeReady = true;
    saver.busy = false;
    saver.finished.notify_all();
  }
}

}  // namespace

Autosaver::~Autosaver() { StopAutosaver(*this); }

void StartAutosaver(Autosaver& saver) {
  if (saver.worker.joinable()) return;
  saver.quit = false;
  saver.name.reserve(1024);  // a job's name then fits without allocating
  saver.worker = std::thread(Work, std::ref(saver));
}

void StopAutosaver(Autosaver& saver) {
  if (!saver.worker.joinable()) return;
  {
    std::lock_guard<std::mutex> held(saver.lock);
    saver.quit = true;
  }
  saver.wake.notify_all();
  saver.worker.join();
}

void WaitForAutosave(Autosaver& saver) {
  std::unique_lock<std::mutex> held(saver.lock);
  saver.finished.wait(held, [&] { return !saver.busy; });
}

bool PrepareAutosaveCopy(Autosaver& saver, std::size_t cells) {
  std::lock_guard<std::mutex> held(saver.lock);
  if (saver.busy) return false;
  if (cells == 0) {
    std::vector<CubeCell>().swap(saver.copy.cells);
  } else if (saver.copy.cells.size() != cells) {
    std::vector<CubeCell>().swap(saver.copy.cells);  // never two old blocks at once
    saver.copy.cells.resize(cells);
  }
  return true;
}

bool BeginAutosave(Autosaver& saver, const CubeMap& map, const StartPosition& start,
                   const std::string& name) {
  {
    std::lock_guard<std::mutex> held(saver.lock);
    if (saver.busy) return false;
    saver.copy.maxX = map.maxX;
    saver.copy.maxY = map.maxY;
    saver.copy.maxZ = map.maxZ;
    // Same size (prepared): a plain copy into the block that is there.
    if (saver.copy.cells.size() == map.cells.size() && !map.cells.empty()) {
      std::memcpy(saver.copy.cells.data(), map.cells.data(), map.cells.size() * sizeof(CubeCell));
    } else {
      saver.copy.cells = map.cells;
    }
    saver.start = NearestStorableStart(start);  // the cells are kept whatever it is
    saver.name.assign(name);
    saver.pending = true;
    saver.busy = true;
  }
  saver.wake.notify_one();
  return true;
}

bool TakeAutosaveOutcome(Autosaver& saver, bool& failed, std::string& error) {
  std::lock_guard<std::mutex> held(saver.lock);
  if (!saver.outcomeReady) return false;
  saver.outcomeReady = false;
  failed = saver.failed;
  error = saver.error;
  return true;
}

}  // namespace cme
