/*
 * Names, finds, writes and retires recovery copies of a map, and keeps the lock file that tells
 * other editors the map is open. A RecoveryIdentity carries the link between them: its prefix
 * starts each recovery and lock file name, so a listing can pick out one map's files by comparing
 * prefixes. Files go beside the map when its folder takes new files, otherwise into the per-user
 * folder, and searches look in both. The ledger functions decide which recorded copies are
 * finished with and return their paths, deleting nothing themselves. A lock is taken with
 * AcquireMapLock and given back with ReleaseMapLock, which share the path in MapLock.
 */
#include "world/recovery_store.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/run_files.h"
#include "world/map_file.h"

namespace cme {
namespace {

constexpr std::string_view RECOVERY_MARK = ".recovery-";
constexpr std::string_view RECOVERY_END = ".cbm";
constexpr std::string_view NEW_MAP_FILE = "new-map";
// A 64-bit hash at four bits per hex digit.
constexpr std::size_t HASH_DIGITS = 16;

// The limit of 18 digits keeps the later strtoll within 64 bits, as the largest signed value has
// 19 digits.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for empty text, so the caller checks the length as well. Only lower case passes, which is
// what Prefix prints.
bool AllHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The hash is padded with zeros to its full width, because ParseRecoveryFileName refuses any other
// length. The closing dot separates it from the process number or "lock" that follows.
std::string Prefix(std::string_view file, std::uint64_t hash) {
  char digits[HASH_DIGITS + 1];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
  std::string prefix(".");  // appended: "." + std::string draws a false GCC 12 -Wrestrict
  prefix += file;
  prefix += '.';
  prefix += digits;
  prefix += '.';
  return prefix;
}

// Time decides first because generations are counted separately in each folder, so numbers from
// two folders don't compare. The generation settles equal times.
void NewestFirst(std::vector<RecoveryFile>& files) {
  std::sort(files.begin(), files.end(), [](const RecoveryFile& a, const RecoveryFile& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.parts.generation > b.parts.generation;
  });
}

}  // namespace

// 64-bit FNV-1a. The result is part of file names on disk, so a change here would leave existing
// recovery and lock files unmatched.
std::uint64_t PathHash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the hash
    // would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// A named map gets the same prefix in each run, so a later run finds what an earlier one left. An
// unnamed map has no path to tell it apart, so its folder, process number and run start are hashed
// instead.
RecoveryIdentity RecoveryIdentityOf(const std::string& mapName, const std::string& absolute,
                                    std::int64_t pid, std::int64_t runStart) {
  RecoveryIdentity identity;
  identity.mapName = mapName;
  if (mapName.empty()) {
    // No path can hold a zero byte: no named map hashes this text.
    std::string run = absolute;
    run.push_back('\0');
    // The start time separates two runs that were given the same process number.
    run += std::to_string(pid) + "@" + std::to_string(runStart);
    identity.prefix = Prefix(NEW_MAP_FILE, PathHash(run));
  } else {
    identity.besideFolder = FolderOfPath(mapName);
    identity.prefix = Prefix(FileNameOfPath(mapName), PathHash(absolute));
  }
  return identity;
}

// Fixed at the first call, so the prefix of an unnamed map does not change as the run goes on.
std::int64_t RunStartSeconds() {
  static const std::int64_t start = WallClockSeconds();
  return start;
}

RecoveryIdentity RecoveryIdentityOf(const std::string& mapName) {
  const std::string absolute = AbsolutePath(mapName.empty() ? std::string(".") : mapName);
  return RecoveryIdentityOf(mapName, absolute.empty() ? mapName : absolute, CurrentProcessId(),
                            RunStartSeconds());
}

// For the map file "a.cbm", process 42 and generation 3 the name is
// ".a.cbm.HASH.42.recovery-3.cbm", with HASH standing for the 16 digits.
std::string RecoveryFileName(const RecoveryIdentity& identity, std::int64_t pid,
                             std::int64_t generation) {
  return identity.prefix + std::to_string(pid) + std::string(RECOVERY_MARK) +
         std::to_string(generation) + std::string(RECOVERY_END);
}

// Lacks the ".cbm" ending, so ParseRecoveryFileName refuses it and a lock is not listed as a
// recovery.
std::string MapLockFileName(const RecoveryIdentity& identity) { return identity.prefix + "lock"; }

// Takes the name apart from the right, since the map's own file name may contain dots or even the
// recovery mark. `parts` changes only on success.
bool ParseRecoveryFileName(const std::string& fileName, RecoveryNameParts& parts) {
  std::string_view name = fileName;
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(RECOVERY_END)) return false;
  name.remove_suffix(RECOVERY_END.size());
  const std::size_t mark = name.rfind(RECOVERY_MARK);
  if (mark == std::string_view::npos) return false;
  const std::string_view generation = name.substr(mark + RECOVERY_MARK.size());
  name = name.substr(0, mark);  // ".FILE.HASH.PID"
  const std::size_t pidDot = name.rfind('.');
  if (pidDot == std::string_view::npos) return false;
  const std::string_view pid = name.substr(pidDot + 1);
  name = name.substr(0, pidDot);  // ".FILE.HASH"
  const std::size_t hashDot = name.rfind('.');
  // The leading dot is at 0, so a hash dot below 2 would leave no map file name.
  if (hashDot == std::string_view::npos || hashDot < 2) return false;
  const std::string_view hash = name.substr(hashDot + 1);
  if (!AllDigits(generation) || !AllDigits(pid) || hash.size() != HASH_DIGITS || !AllHex(hash)) {
    return false;
  }
  parts.mapFile = std::string(name.substr(1, hashDot - 1));
  // The dot cut off above is put back, so that this equals RecoveryIdentity::prefix.
  parts.prefix = std::string(name) + ".";
  parts.pid = std::strtoll(std::string(pid).c_str(), nullptr, 10);
  parts.generation = std::strtoll(std::string(generation).c_str(), nullptr, 10);
  return true;
}

// Ends in a separator so that file names can be appended directly. An empty result means there is
// no such folder; a separator alone would name the root.
std::string UserRecoveryFolderPath() {
  const std::string folder = UserRecoveryFolder();
  return folder.empty() ? folder : folder + FolderSeparator();
}

// `folder` must be empty or end in a separator, as paths are made by appending. A folder that
// cannot be listed gives the same empty result as one without recoveries.
std::vector<RecoveryFile> ListRecoveryFolder(const std::string& folder, bool beside) {
  std::vector<RecoveryFile> found;
  std::vector<FolderFile> files;
  if (!ListFolderFiles(folder, files)) return found;
  for (const FolderFile& file : files) {
    RecoveryFile recovery;
    if (!ParseRecoveryFileName(file.name, recovery.parts)) continue;
    recovery.path = folder + file.name;
    recovery.beside = beside;
    recovery.modified = file.modified;
    recovery.size = file.size;
    found.push_back(std::move(recovery));
  }
  NewestFirst(found);
  return found;
}

std::vector<RecoveryFile> ListRecoveries(const RecoveryIdentity& identity) {
  std::vector<RecoveryFile> found;
  auto take = [&](const std::string& folder, bool beside) {
    for (RecoveryFile& file : ListRecoveryFolder(folder, beside)) {
      if (file.parts.prefix == identity.prefix) found.push_back(std::move(file));
    }
  };
  take(identity.besideFolder, true);
  const std::string user = UserRecoveryFolderPath();
  // The per-user folder may be the map's own folder.
  if (!user.empty() && AbsolutePath(user) != AbsolutePath(identity.besideFolder.empty()
                                                              ? std::string(".")
                                                              : identity.besideFolder)) {
    take(user, false);
  }
  // Each folder's list came sorted, but the two joined are not.
  NewestFirst(found);
  return found;
}

// `path` is set on failure too, so that the caller can name the file that was not written.
// SaveCubeMap refuses a start position outside its storable range, so it has to be brought into
// range before this call.
bool WriteRecoveryFile(const RecoveryIdentity& identity, std::int64_t pid, const CubeMap& map,
                       const StartPosition& start, std::string& path, std::string& error) {
  std::string folder = identity.besideFolder;
  if (!FolderTakesNewFiles(folder)) {
    folder = UserRecoveryFolderPath();
    if (folder.empty()) {
      path = identity.besideFolder + RecoveryFileName(identity, pid, 1);
      error = "no folder for recovery files (the map's folder cannot be written, no home folder)";
      return false;
    }
    std::string made;
    // MakeFolderPath gets the folder without its separator, taken to be one character.
    if (!MakeFolderPath(folder.substr(0, folder.size() - 1), made)) {
      path = folder + RecoveryFileName(identity, pid, 1);
      error = made;
      return false;
    }
  }
  // The next generation of this map in that folder, whichever run wrote the
  // ones there.
  std::int64_t generation = 0;
  for (const RecoveryFile& file : ListRecoveryFolder(folder, true)) {
    // Gaps are not filled: with generations 2 and 5 present the new file is 6, and with none it is
    // 1.
    if (file.parts.prefix == identity.prefix) generation = std::max(generation, file.parts.generation);
  }
  path = folder + RecoveryFileName(identity, pid, generation + 1);
  return SaveCubeMap(path, map, start, error);
}

// Opened records are neither counted nor pruned. With generations 1 to 4 of one prefix and `keep`
// 2, generations 4 and 3 stay, and the paths of 2 and 1 are returned in that order.
std::vector<std::string> PruneGenerations(std::vector<RecoveryRecord>& ledger,
                                          const std::string& prefix, std::size_t keep) {
  std::vector<std::string> pruned;
  std::size_t seen = 0;
  // The ledger is in the order written: count from its end.
  for (std::size_t n = ledger.size(); n-- > 0;) {
    if (ledger[n].opened || ledger[n].prefix != prefix) continue;
    if (++seen <= keep) continue;
    pruned.push_back(ledger[n].path);
    // Erasing shifts only the records behind n, which have already been visited.
    ledger.erase(ledger.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return pruned;
}

// Records are chosen by state alone, and those with a state not in `pathStates` stay in the
// ledger.
std::vector<std::string> TakeHeldBySave(std::vector<RecoveryRecord>& ledger,
                                        std::span<const std::uint64_t> pathStates,
                                        const std::string& savedFile) {
  std::vector<std::string> held;
  const std::string saved = AbsolutePath(savedFile);
  for (std::size_t n = ledger.size(); n-- > 0;) {
    const bool onPath =
        std::find(pathStates.begin(), pathStates.end(), ledger[n].state) != pathStates.end();
    if (!onPath) continue;
    // A save under the recovery file's own name made it a map.
    if (AbsolutePath(ledger[n].path) != saved) held.push_back(ledger[n].path);
    // The saved file's record goes as well, otherwise a later PruneGenerations could hand out the
    // path of what is now a map.
    ledger.erase(ledger.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return held;
}

std::string LockText(const LockHolder& holder) {
  return "cubemap-editor lock\npid " + std::to_string(holder.pid) + "\nhost " + holder.host + "\n";
}

// Lines may come in any order and unknown ones are skipped, but without a valid pid line the text
// is refused and `holder` stays unchanged.
bool ParseLockText(std::string_view text, LockHolder& holder) {
  LockHolder parsed;
  bool havePid = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with("pid ") && AllDigits(line.substr(4))) {
      parsed.pid = std::strtoll(std::string(line.substr(4)).c_str(), nullptr, 10);
      havePid = true;
    } else if (line.starts_with("host ")) {
      parsed.host = std::string(line.substr(5));
    }
  }
  if (!havePid) return false;
  holder = parsed;
  return true;
}

// The host is compared first because process numbers mean nothing across machines. A matching
// number counts as stale because AcquireMapLock gives back its own lock before it looks.
bool LockIsStale(const LockHolder& holder, const LockHolder& self, ProcessPresence presence) {
  if (holder.host != self.host) return false;  // another machine's processes cannot be asked
  if (holder.pid == self.pid) return true;     // an earlier process that had this number
  return presence == ProcessPresence::Gone;
}

namespace {

// Reads the lock file; false when it holds no lock text (being written, or
// damaged).
bool ReadLock(const std::string& path, LockHolder& holder, std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  if (ReadFileBytes(path, 4096, bytes, length) != FileReadStatus::Ok) return false;
  text.assign(bytes.begin(), bytes.end());
  return ParseLockText(text, holder);
}

}  // namespace

// `other` is filled only with HeldByOther, and only when the lock's text could be read.
LockOutcome AcquireMapLock(const RecoveryIdentity& identity, MapLock& lock, LockHolder& other) {
  ReleaseMapLock(lock);
  if (identity.mapName.empty()) return LockOutcome::NotMade;
  const LockHolder self{CurrentProcessId(), HostName()};
  const std::string name = MapLockFileName(identity);
  const std::string user = UserRecoveryFolderPath();
  // A lock in either place counts; a new one goes where recovery files go.
  std::vector<std::string> places = {identity.besideFolder + name};
  if (!user.empty()) places.push_back(user + name);
  for (const std::string& place : places) {
    LockHolder holder;
    std::string text;
    if (!ReadLock(place, holder, text)) continue;
    if (!LockIsStale(holder, self, ProcessOnThisHost(holder.pid))) {
      other = holder;
      return LockOutcome::HeldByOther;
    }
    // Stale: removed only while it still says what was read, so that a
    // lock another editor has just taken over stays.
    LockHolder again;
    std::string now;
    if (ReadLock(place, again, now) && now == text) RemoveFile(place);
  }
  std::string folder = identity.besideFolder;
  std::string error;
  // The same choice of folder as in WriteRecoveryFile.
  if (!FolderTakesNewFiles(folder)) {
    if (user.empty() || !MakeFolderPath(user.substr(0, user.size() - 1), error)) {
      return LockOutcome::NotMade;
    }
    folder = user;
  }
  const std::string path = folder + name;
  // Two editors may both get past the checks above; exclusive creation lets only one of them make
  // the file.
  switch (CreateFileExclusively(path, LockText(self), error)) {
    case ExclusiveCreate::Created:
      break;
    // Also reached when the loop skipped a lock it could not read: it still counts as held.
    case ExclusiveCreate::Exists: {
      LockHolder holder;
      std::string text;
      if (ReadLock(path, holder, text)) other = holder;
      return LockOutcome::HeldByOther;
    }
    case ExclusiveCreate::Failed:
      return LockOutcome::NotMade;
  }
  lock.path = path;
  return LockOutcome::Held;
}

// A lock file that now names another process, or cannot be read, is left in place. The path is
// cleared in either case, so a second call does nothing.
void ReleaseMapLock(MapLock& lock) {
  if (lock.path.empty()) return;
  // Only while it is still this process's lock.
  LockHolder holder;
  std::string text;
  if (ReadLock(lock.path, holder, text) && holder.pid == CurrentProcessId() &&
      holder.host == HostName()) {
    RemoveFile(lock.path);
  }
  lock.path.clear();
}

}  // namespace cme
