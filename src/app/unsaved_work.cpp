#include "app/unsaved_work.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "edit/map_commands.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "world/map_file.h"

namespace cme {

double AutosaveIntervalSeconds() {
  const char* text = std::getenv("CME_AUTOSAVE_SECONDS");
  if (text == nullptr) return AUTOSAVE_INTERVAL_SECONDS;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(seconds > 0) || seconds > 1e9) {
    return AUTOSAVE_INTERVAL_SECONDS;
  }
  return seconds;
}

void MakeWindowTitle(const std::string& mapName, bool unsaved, std::string& title) {
  title.assign("cubemap-editor - ");
  title.append(mapName.empty() ? std::string_view(NEW_MAP_NAME) : std::string_view(mapName));
  if (unsaved) title.append(" *");
}

bool AutosaveDue(AutosaveTimer& timer, bool unsaved, std::uint64_t state, double now) {
  if (unsaved && !timer.wasUnsaved && timer.due <= now) {
    // The mark has just come on and no interval is running: it starts now.
    timer.due = now + timer.interval;
  }
  timer.wasUnsaved = unsaved;
  if (!unsaved || now < timer.due || state == timer.writtenState) return false;
  timer.writtenState = state;
  timer.due = now + timer.interval;
  return true;
}

void ResetAutosaveTimer(AutosaveTimer& timer) {
  const double interval = timer.interval;
  timer = AutosaveTimer{};
  timer.interval = interval;
}

namespace {

// Under the saver's lock: the record joins the ledger, and this run's
// oldest files of that map beyond the generations kept go.
void NoteLocked(Autosaver& saver, const RecoveryRecord& record) {
  saver.ledger.push_back(record);
  for (const std::string& old : PruneGenerations(saver.ledger, record.prefix, RECOVERY_GENERATIONS)) {
    RemoveFile(old);
  }
}

void Work(Autosaver& saver) {
  std::unique_lock<std::mutex> held(saver.lock);
  for (;;) {
    saver.wake.wait(held, [&] { return saver.pending || saver.quit; });
    if (!saver.pending) return;  // quit with no job left
    saver.pending = false;
    // The copy is the worker's alone while `busy` is set: write it unlocked.
    held.unlock();
    std::string error;
    std::string path;
    const bool ok = WriteRecoveryFile(saver.identity, CurrentProcessId(), saver.snapshot.copy,
                                      saver.start, path, error);
    held.lock();
    // Only a file that was written whole counts as this run's.
    if (ok) NoteLocked(saver, RecoveryRecord{path, saver.identity.prefix, saver.state, false});
    saver.failed = !ok;
    saver.name = path;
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
  // A job's outcome then fits without allocating.
  saver.name.reserve(1024);
  saver.error.reserve(256);
  saver.worker = std::thread(Work, std::ref(saver));
}

void StopAutosaver(Autosaver& saver) {
  FinishAutosaveCopy(saver);
  if (!saver.worker.joinable()) return;
  {
    std::lock_guard<std::mutex> held(saver.lock);
    saver.quit = true;
  }
  saver.wake.notify_all();
  saver.worker.join();
}

void WaitForAutosave(Autosaver& saver) {
  FinishAutosaveCopy(saver);
  std::unique_lock<std::mutex> held(saver.lock);
  saver.finished.wait(held, [&] { return !saver.busy; });
}

void SetAutosaveIdentity(Autosaver& saver, const RecoveryIdentity& identity) {
  FinishAutosaveCopy(saver);
  std::unique_lock<std::mutex> held(saver.lock);
  saver.finished.wait(held, [&] { return !saver.busy; });
  saver.identity = identity;
}

namespace {

// The copy whole: the worker writes it.
void HandOver(Autosaver& saver) {
  saver.copying = false;
  {
    std::lock_guard<std::mutex> held(saver.lock);
    saver.pending = true;
  }
  saver.wake.notify_one();
}

}  // namespace

CopyResult PrepareAutosaveCopy(Autosaver& saver, std::size_t cells) {
  std::lock_guard<std::mutex> held(saver.lock);
  if (saver.busy) return CopyResult::Busy;
  return SizeSnapshot(saver.snapshot, cells) ? CopyResult::Ready : CopyResult::NoMemory;
}

CopyResult BeginAutosave(Autosaver& saver, const CubeMap& map, const StartPosition& start,
                         std::uint64_t state) {
  {
    std::lock_guard<std::mutex> held(saver.lock);
    if (saver.busy) return CopyResult::Busy;
    // Prepared while a key was pressed, the copy has the map's size and this
    // allocates nothing.
    if (!SizeSnapshot(saver.snapshot, map.cells.size()) || !BeginSnapshot(saver.snapshot, map)) {
      return CopyResult::NoMemory;
    }
    saver.start = NearestStorableStart(start);  // the cells are kept whatever it is
    saver.state = state;
    saver.busy = true;
  }
  // From here until it is handed over the copy is this thread's alone.
  saver.copying = true;
  ContinueAutosave(saver);
  return CopyResult::Ready;
}

void ContinueAutosave(Autosaver& saver) {
  if (!saver.copying) return;
  if (ContinueSnapshot(saver.snapshot, AUTOSAVE_SLICES_PER_FRAME)) HandOver(saver);
}

void FinishAutosaveCopy(Autosaver& saver) {
  if (!saver.copying) return;
  FinishSnapshot(saver.snapshot);
  HandOver(saver);
}

bool TakeAutosaveOutcome(Autosaver& saver, bool& failed, std::string& name, std::string& error) {
  std::lock_guard<std::mutex> held(saver.lock);
  if (!saver.outcomeReady) return false;
  saver.outcomeReady = false;
  failed = saver.failed;
  name.assign(saver.name);
  error.assign(saver.error);
  return true;
}

void NoteRecoveryFile(Autosaver& saver, const RecoveryRecord& record) {
  std::lock_guard<std::mutex> held(saver.lock);
  NoteLocked(saver, record);
}

}  // namespace cme
