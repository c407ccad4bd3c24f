#pragma once
// The recovery store: files that keep a map's unsaved changes against a
// crash, a kill or the end of the program, and the lock that tells a second
// editor that a map is open.
//
// Names. Every file of one map begins with the map's prefix,
// "." + the map's file name + "." + 16 hex digits of a hash of its absolute
// path + "." (".castle.cbm.3f2a91c07d55e018."): a recovery file is
// PREFIX + PID + ".recovery-" + N + ".cbm", the lock PREFIX + "lock". The
// hash keeps maps of one file name in different folders apart (the
// per-user folder holds them all), the file name keeps castle.cbm,
// castle.map and castle. apart and tells a person whose file it is, the
// process id keeps two editors of one map apart, and N counts the
// generations of one map upwards across runs, so that no run ever writes
// over a file another run left. A map never saved ("new map") takes the
// name "new-map" and a hash of the working folder, the process id and the
// run's start time: a name of its own per run. A map name a person types
// gets ".cbm" when it has no "." and these names are hidden and hold a
// 16-digit hash: no map a person makes carries one by chance.
//
// Place. Beside the map while its folder takes new files, else in the
// per-user folder (UserRecoveryFolder); both are searched.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"
#include "world/cube_map.h"

namespace cme {

// A run keeps this many of its newest recovery files per map; its older
// ones go when a newer one is written. Files of other runs are never
// counted or removed by it.
constexpr std::size_t RECOVERY_GENERATIONS = 3;

// 64-bit FNV-1a of the text.
std::uint64_t PathHash(std::string_view text);

// The map a recovery file belongs to.
struct RecoveryIdentity {
  std::string mapName;       // as the editor names it (relative to the working folder); "" for a new map
  std::string besideFolder;  // the map's folder as named, with its separator ("" the working folder)
  std::string prefix;        // what every file of this map begins with
};

// The identity of the map `mapName` (as the editor names it; "" for a new
// map, which `pid` and `runStart` make a run's own). `absolute` is the
// map's absolute path (AbsolutePath) for a named map, the working folder's
// for a new map.
RecoveryIdentity RecoveryIdentityOf(const std::string& mapName, const std::string& absolute,
                                    std::int64_t pid, std::int64_t runStart);
// The same with the absolute path, process id and start time of this run.
RecoveryIdentity RecoveryIdentityOf(const std::string& mapName);

// The start time of this run (seconds), fixed at its first use.
std::int64_t RunStartSeconds();

std::string RecoveryFileName(const RecoveryIdentity& identity, std::int64_t pid,
                             std::int64_t generation);
std::string MapLockFileName(const RecoveryIdentity& identity);

// What a recovery file's name says; false for a name of another form.
struct RecoveryNameParts {
  std::string mapFile;  // the map's file name ("castle.cbm", "new-map")
  std::string prefix;
  std::int64_t pid = 0;
  std::int64_t generation = 0;
};
bool ParseRecoveryFileName(const std::string& fileName, RecoveryNameParts& parts);

// The per-user folder with its separator; "" when there is none.
std::string UserRecoveryFolderPath();

// A recovery file found in the store.
struct RecoveryFile {
  std::string path;     // the folder as searched and the file name
  bool beside = false;  // beside the map, else in the per-user folder
  std::int64_t modified = 0;  // ns since 1970
  std::uint64_t size = 0;
  RecoveryNameParts parts;
};

// Every recovery file in `folder` (with its separator; "" the working
// folder), newest first.
std::vector<RecoveryFile> ListRecoveryFolder(const std::string& folder, bool beside);
// The recovery files of one map, beside it and in the per-user folder,
// newest first.
std::vector<RecoveryFile> ListRecoveries(const RecoveryIdentity& identity);

// Writes the map as a new generation of its recovery file, beside the map
// when its folder takes new files, else in the per-user folder (made when
// missing). On success `path` names the file; on failure `path` names the
// file that could not be written and `error` says why.
bool WriteRecoveryFile(const RecoveryIdentity& identity, std::int64_t pid, const CubeMap& map,
                       const StartPosition& start, std::string& path, std::string& error);

// A recovery file this run wrote or opened, and the history state of the
// map it holds (states are never reused within a run).
struct RecoveryRecord {
  std::string path;
  std::string prefix;
  std::uint64_t state = 0;
  bool opened = false;  // an earlier run's file that this run opened
};

// Drops from `ledger` this run's written files of `prefix` beyond the
// newest `keep` and gives their paths, to be removed.
std::vector<std::string> PruneGenerations(std::vector<RecoveryRecord>& ledger,
                                          const std::string& prefix, std::size_t keep);

// After a save of the map in the state reached through `pathStates` (the
// history's states from its base to the saved one): the files whose state
// lies on that path hold nothing the save does not; they are dropped from
// `ledger` and their paths given, to be removed. `savedFile` (the path just
// saved) is never among them.
std::vector<std::string> TakeHeldBySave(std::vector<RecoveryRecord>& ledger,
                                        std::span<const std::uint64_t> pathStates,
                                        const std::string& savedFile);

// --- The lock ---------------------------------------------------------------

struct LockHolder {
  std::int64_t pid = 0;
  std::string host;
};

std::string LockText(const LockHolder& holder);
bool ParseLockText(std::string_view text, LockHolder& holder);

// A lock that names this host and a process that is gone (or this very
// process, whose number an earlier process had) is stale.
bool LockIsStale(const LockHolder& holder, const LockHolder& self, ProcessPresence presence);

struct MapLock {
  std::string path;   // the lock file this run made; "" when it holds none
};

enum class LockOutcome { Held, HeldByOther, NotMade };

// Takes the lock of the map: made exclusively beside it (or in the per-user
// folder when the map's folder takes no new files); a stale lock is taken
// over. HeldByOther with `other` naming the process when another editor has
// the map open. A new map has no lock (NotMade).
LockOutcome AcquireMapLock(const RecoveryIdentity& identity, MapLock& lock, LockHolder& other);
// Removes the lock this run made, if any.
void ReleaseMapLock(MapLock& lock);

}  // namespace cme
