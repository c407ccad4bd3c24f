#pragma once
// Unsaved work: the window title that shows it, the recovery file that keeps
// it when the program ends or the map is replaced, and the autosave that
// rewrites that file from time to time on a worker thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "world/cube_map.h"

namespace cme {

// Stem of the recovery file of a map never loaded or saved.
constexpr const char* NEW_MAP_RECOVERY_STEM = "new-map";
// While there are unsaved changes the recovery file is rewritten at most
// this often.
constexpr double AUTOSAVE_INTERVAL_SECONDS = 60.0;

// The recovery file of the map last loaded from or saved to `mapName`
// (empty for a new map): beside it, named after its stem (the name without
// its last extension) with ".unsaved.cbm": castle.cbm gives
// castle.unsaved.cbm, maps/old.map gives maps/old.unsaved.cbm; a new map
// gives new-map.unsaved.cbm in the working folder.
std::string RecoveryFileName(const std::string& mapName);

// "cubemap-editor - NAME", followed by " *" while there are unsaved
// changes; NAME is `mapName`, or "new map" when it is empty. Written into
// `title`, which allocates nothing when its capacity suffices.
void MakeWindowTitle(const std::string& mapName, bool unsaved, std::string& title);

// When the next autosave is due. `due` is the clock time from which the
// next write may start; negative when no time is running.
struct AutosaveTimer {
  double due = -1.0;
  bool wasUnsaved = false;
  std::uint64_t writtenState = 0;  // history state last handed to a write; 0: none
};

// Called every frame with the clock: true when a write of the map in
// history state `state` should start now. The first write comes one
// interval after the map became unsaved, later ones at least one interval
// after the previous one, and only for a state not yet written.
bool AutosaveDue(AutosaveTimer& timer, bool unsaved, std::uint64_t state, double now);

// The map was written (or replaced): nothing is due until it changes again.
void ResetAutosaveTimer(AutosaveTimer& timer);

// Writes a copy of the map to its recovery file on a thread of its own, so
// that no frame waits on the disk. The frame hands over a copy only while no
// write is under way.
struct Autosaver {
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake;      // a job came, or the end
  std::condition_variable finished;  // a job ended
  bool pending = false;  // a job waits for the worker
  bool busy = false;     // a job waits or is being written
  bool quit = false;
  // The job: a copy of the grid and start position, and the file's name.
  CubeMap copy;
  StartPosition start;
  std::string name;
  // Outcome of the last job, until the frame takes it.
  bool outcomeReady = false;
  bool failed = false;
  std::string error;

  Autosaver() = default;
  Autosaver(const Autosaver&) = delete;
  Autosaver& operator=(const Autosaver&) = delete;
  ~Autosaver();
};

void StartAutosaver(Autosaver& saver);
// Waits for the job under way, if any, and ends the thread.
void StopAutosaver(Autosaver& saver);
// Waits until no job is under way (before the program writes or removes a
// recovery file itself).
void WaitForAutosave(Autosaver& saver);

// Makes sure the copy can take a grid of `cells` cells without allocating
// when the job starts (call while a key is pressed); false while a job is
// under way. A grid of 0 cells frees the copy.
bool PrepareAutosaveCopy(Autosaver& saver, std::size_t cells);

// Hands a copy of the map to the worker to write to `name`. False, with
// nothing copied, while the previous job is under way.
bool BeginAutosave(Autosaver& saver, const CubeMap& map, const StartPosition& start,
                   const std::string& name);

// The outcome of a finished job, once: true when there is one, with
// `failed` and `error` set.
bool TakeAutosaveOutcome(Autosaver& saver, bool& failed, std::string& error);

}  // namespace cme
