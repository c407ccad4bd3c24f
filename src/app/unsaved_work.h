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
#include "world/grid_snapshot.h"
#include "world/recovery_store.h"

namespace cme {

// While there are unsaved changes the recovery file is rewritten at most
// this often, unless CME_AUTOSAVE_SECONDS says otherwise (for tests).
constexpr double AUTOSAVE_INTERVAL_SECONDS = 60.0;

// The autosave interval of this run: CME_AUTOSAVE_SECONDS when it holds a
// number above 0 (end-to-end tests wait seconds, not a minute), else
// AUTOSAVE_INTERVAL_SECONDS.
double AutosaveIntervalSeconds();

// "cubemap-editor - NAME", followed by " *" while there are unsaved
// changes; NAME is `mapName`, or "new map" when it is empty. Written into
// `title`, which allocates nothing when its capacity suffices.
void MakeWindowTitle(const std::string& mapName, bool unsaved, std::string& title);

// When the next autosave is due. `due` is the clock time from which the
// next write may start; negative when no time is running.
struct AutosaveTimer {
  double interval = AUTOSAVE_INTERVAL_SECONDS;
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
// The interval stays.
void ResetAutosaveTimer(AutosaveTimer& timer);

// Writes a copy of the map as a new generation of its recovery file
// (WriteRecoveryFile) on a thread of its own, so that no frame waits on the
// disk. The copy is of the map as it was in the frame that began it, taken
// by the frames a slice at a time (GridSnapshot: AUTOSAVE_SLICES_PER_FRAME
// a frame, so that no frame copies a large grid whole; the document keeps
// the copy true to that frame while it is under way), and handed to the
// worker once it is whole. A new copy begins only while no write is under
// way. The files this run wrote or opened are kept in `ledger`, which the
// worker and the program's own writes share under `lock`.
struct Autosaver {
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake;      // a job came, or the end
  std::condition_variable finished;  // a job ended
  bool pending = false;  // a job waits for the worker
  bool busy = false;     // a job is being copied, waits or is being written
  bool quit = false;
  // The frames are copying the grid (only the frames' thread reads this).
  bool copying = false;
  // The job: a copy of the grid and start position and the history state
  // it holds, of the map `identity` names (set by SetAutosaveIdentity). The
  // copy is the frames' while `copying`, the worker's once handed over.
  GridSnapshot snapshot;
  StartPosition start;
  std::uint64_t state = 0;
  RecoveryIdentity identity;
  // Outcome of the last job, until the frame takes it: the file the job
  // wrote or tried to write, and why it failed.
  bool outcomeReady = false;
  bool failed = false;
  std::string name;
  std::string error;
  // This run's recovery files, oldest first.
  std::vector<RecoveryRecord> ledger;

  Autosaver() = default;
  Autosaver(const Autosaver&) = delete;
  Autosaver& operator=(const Autosaver&) = delete;
  ~Autosaver();
};

// Slices of the grid a frame copies for an autosave under way: 1,638,400
// bytes, so a 256 × 64 × 256 map is copied over 64 frames.
constexpr std::size_t AUTOSAVE_SLICES_PER_FRAME = 1;

void StartAutosaver(Autosaver& saver);
// Finishes the copy under way and has the worker write it, waits for it,
// and ends the thread.
void StopAutosaver(Autosaver& saver);
// Waits until no job is under way (before the program writes or removes a
// recovery file itself); a copy under way is finished first.
void WaitForAutosave(Autosaver& saver);

// Copies the rest of a copy under way at once and hands it to the worker
// (before the map's grid is replaced).
void FinishAutosaveCopy(Autosaver& saver);

// Once a frame: copies the next slices of a copy under way, and hands it to
// the worker when it is whole.
void ContinueAutosave(Autosaver& saver);

// The map the next jobs are of (waits for a job under way first).
void SetAutosaveIdentity(Autosaver& saver, const RecoveryIdentity& identity);

enum class CopyResult { Ready, Busy, NoMemory };

// Makes sure the copy can take a grid of `cells` cells without allocating
// when the job starts (call while a key is pressed): Busy while a job is
// under way, NoMemory (and no copy) when the memory cannot hold one. A grid
// of 0 cells frees the copy.
CopyResult PrepareAutosaveCopy(Autosaver& saver, std::size_t cells);

// Begins a copy of the map in history state `state` (with its first
// slices), which the worker writes once it is whole. `map` must stay in
// place, and change only through a document whose `snapshot` is the
// saver's, until the copy is whole. Busy, with nothing begun, while the
// previous job is under way; NoMemory when the copy could not be made
// (nothing is written then).
CopyResult BeginAutosave(Autosaver& saver, const CubeMap& map, const StartPosition& start,
                         std::uint64_t state);

// The outcome of a finished job, once: true when there is one, with
// `failed`, the job's file `name` and `error` set (assigned into the
// callers' strings, which allocate nothing when their room suffices).
bool TakeAutosaveOutcome(Autosaver& saver, bool& failed, std::string& name, std::string& error);

// Notes a recovery file written or opened by this run (under the lock) and
// removes this run's written files of that map beyond RECOVERY_GENERATIONS.
void NoteRecoveryFile(Autosaver& saver, const RecoveryRecord& record);

}  // namespace cme
