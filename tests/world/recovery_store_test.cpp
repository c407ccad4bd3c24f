#include "world/recovery_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/working_folder.h"

namespace cme {
namespace {

// Names from absolute paths: maps that share a stem, a folder with dots,
// the same file in two folders, and the new maps of two runs never share a
// prefix, and no name is one a map would have.
TEST(RecoveryNames, DerivedFromTheAbsolutePathAndNeverShared) {
  const struct Case {
    const char* mapName;
    const char* absolute;
    std::int64_t pid, runStart;
  } cases[] = {
      {"castle.cbm", "/home/ana/castle.cbm", 0, 0},
      {"castle.map", "/home/ana/castle.map", 0, 0},
      {"castle.", "/home/ana/castle.", 0, 0},
      {"castle", "/home/ana/castle", 0, 0},
      {"maps.v2/castle.cbm", "/home/ana/maps.v2/castle.cbm", 0, 0},
      {"maps.v2/castle", "/home/ana/maps.v2/castle", 0, 0},
      {"../castle.cbm", "/home/castle.cbm", 0, 0},
      {"castle.unsaved.cbm", "/home/ana/castle.unsaved.cbm", 0, 0},
      {"", "/home/ana", 4242, 1765900000},  // a new map of one run
      {"", "/home/ana", 4242, 1765900100},  // the same process number, a later run
      {"", "/home/ana", 4243, 1765900000},  // another process
  };
  std::set<std::string> prefixes;
  std::set<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapName);
    const RecoveryIdentity id = RecoveryIdentityOf(c.mapName, c.absolute, c.pid, c.runStart);
    EXPECT_TRUE(prefixes.insert(id.prefix).second) << id.prefix;
    EXPECT_EQ(id.prefix[0], '.') << "hidden";
    const std::string name = RecoveryFileName(id, 100, 1);
    names.insert(name);
    EXPECT_EQ(name.rfind(id.prefix, 0), 0u);
    // The map's own name, and what F2 or F3 would make of any typed name
    // ending in ".cbm", is never the recovery file's.
    EXPECT_NE(name, FileNameOfPath(c.mapName));
    RecoveryNameParts parts;
    ASSERT_TRUE(ParseRecoveryFileName(name, parts)) << name;
    EXPECT_EQ(parts.prefix, id.prefix);
    EXPECT_EQ(parts.pid, 100);
    EXPECT_EQ(parts.generation, 1);
    EXPECT_EQ(parts.mapFile, *c.mapName ? FileNameOfPath(c.mapName) : std::string("new-map"));
    EXPECT_NE(MapLockFileName(id), name);
  }
  // The folder as named is where the files go beside the map.
  EXPECT_EQ(RecoveryIdentityOf("maps.v2/castle", "/x/maps.v2/castle", 0, 0).besideFolder, "maps.v2/");
  EXPECT_EQ(RecoveryIdentityOf("castle.cbm", "/x/castle.cbm", 0, 0).besideFolder, "");
  // One map: the same prefix whatever process writes it.
  EXPECT_EQ(RecoveryIdentityOf("castle.cbm", "/home/ana/castle.cbm", 1, 2).prefix,
            RecoveryIdentityOf("castle.cbm", "/home/ana/castle.cbm", 3, 4).prefix);
  EXPECT_EQ(RecoveryFileName(RecoveryIdentityOf("castle.cbm", "/home/ana/castle.cbm", 0, 0), 4242, 3),
            ".castle.cbm." + std::string(RecoveryIdentityOf("castle.cbm", "/home/ana/castle.cbm", 0, 0)
                                             .prefix.substr(12, 16)) +
                ".4242.recovery-3.cbm");
}

TEST(RecoveryNames, OnlyTheStoresOwnFormParses) {
  const struct Case {
    const char* name;
    bool parses;
  } cases[] = {
      {".castle.cbm.0123456789abcdef.42.recovery-3.cbm", true},
      {".a.b.c.0123456789abcdef.42.recovery-10.cbm", true},
      {"castle.unsaved.cbm", false},
      {"castle.cbm.0123456789abcdef.42.recovery-3.cbm", false},   // not hidden
      {".castle.cbm.0123456789abcde.42.recovery-3.cbm", false},   // 15 digits
      {".castle.cbm.0123456789ABCDEF.42.recovery-3.cbm", false},  // upper case
      {".castle.cbm.0123456789abcdef.x.recovery-3.cbm", false},
      {".castle.cbm.0123456789abcdef.42.recovery-.cbm", false},
      {".castle.cbm.0123456789abcdef.42.recovery-3.map", false},
      {".castle.cbm.0123456789abcdef.lock", false},
      {"..0123456789abcdef.42.recovery-3.cbm", false},  // no map file name
  };
  for (const Case& c : cases) {
    RecoveryNameParts parts;
    EXPECT_EQ(ParseRecoveryFileName(c.name, parts), c.parses) << c.name;
  }
}

// Which of this run's files go: beyond the newest three of a map (files an
// earlier run left and this run opened never count), and after a save,
// those of states the saved map went through.
TEST(RecoveryLedger, GenerationsAndWhatASaveHolds) {
  std::vector<RecoveryRecord> ledger = {
      {"a1", ".a.", 11, false}, {"b1", ".b.", 12, false}, {"old", ".a.", 5, true},
      {"a2", ".a.", 13, false}, {"a3", ".a.", 14, false}, {"a4", ".a.", 15, false},
  };
  EXPECT_EQ(PruneGenerations(ledger, ".a.", 3), std::vector<std::string>{"a1"});
  EXPECT_EQ(PruneGenerations(ledger, ".a.", 3), std::vector<std::string>{});
  EXPECT_EQ(PruneGenerations(ledger, ".b.", 3), std::vector<std::string>{});
  ASSERT_EQ(ledger.size(), 5u);

  // Saved in state 15 reached through 5 (opened), 13, 15: a3 (state 14)
  // was undone before the save and b1 is another map's.
  const std::uint64_t path[] = {5, 13, 15};
  std::vector<std::string> held = TakeHeldBySave(ledger, path, "castle.cbm");
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"a2", "a4", "old"}));
  ASSERT_EQ(ledger.size(), 2u);
  EXPECT_EQ(ledger[0].path, "b1");
  EXPECT_EQ(ledger[1].path, "a3");
  // A save under a recovery file's own name keeps that file: it is the map.
  const std::uint64_t later[] = {14};
  EXPECT_EQ(TakeHeldBySave(ledger, later, "a3"), std::vector<std::string>{});
  EXPECT_EQ(ledger.size(), 1u);
}

TEST(MapLockText, NamesTheProcessAndHost) {
  const LockHolder holder{4242, "workshop"};
  LockHolder read;
  ASSERT_TRUE(ParseLockText(LockText(holder), read));
  EXPECT_EQ(read.pid, 4242);
  EXPECT_EQ(read.host, "workshop");
  EXPECT_FALSE(ParseLockText("", read));
  EXPECT_FALSE(ParseLockText("cubemap-editor lock\nhost x\n", read));
  const struct Case {
    LockHolder holder;
    ProcessPresence presence;
    bool stale;
  } cases[] = {
      {{4242, "workshop"}, ProcessPresence::Gone, true},
      {{4242, "workshop"}, ProcessPresence::Running, false},
      {{4242, "workshop"}, ProcessPresence::Unknown, false},
      {{7, "workshop"}, ProcessPresence::Running, true},  // this very process's number
      {{4242, "laptop"}, ProcessPresence::Gone, false},   // another machine's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockIsStale(c.holder, LockHolder{7, "workshop"}, c.presence), c.stale)
        << c.holder.pid << "@" << c.holder.host;
  }
}

class MapLockFile : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    identity = RecoveryIdentityOf("castle.cbm");
    std::ofstream("castle.cbm") << "CBM1";
  }
  void TearDown() override {
    ::unsetenv("XDG_STATE_HOME");
    WorkingFolderTest::TearDown();
  }
  std::string LockFile() {
    std::ifstream in(MapLockFileName(identity));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  RecoveryIdentity identity;
};

// A process number that no process has any more.
std::int64_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(MapLockFile, MadeReleasedAndTakenOverWhenStale) {
  const LockHolder self{CurrentProcessId(), HostName()};
  MapLock lock;
  LockHolder other;
  ASSERT_EQ(AcquireMapLock(identity, lock, other), LockOutcome::Held);
  EXPECT_EQ(lock.path, MapLockFileName(identity));
  EXPECT_EQ(LockFile(), LockText(self));
  ReleaseMapLock(lock);
  EXPECT_FALSE(std::filesystem::exists(MapLockFileName(identity)));

  const struct Case {
    const char* what;
    LockHolder holder;
    LockOutcome outcome;
  } cases[] = {
      {"a process that is gone", {GonePid(), self.host}, LockOutcome::Held},
      {"a running process", {::getppid(), self.host}, LockOutcome::HeldByOther},
      {"another machine", {GonePid(), self.host + "-elsewhere"}, LockOutcome::HeldByOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(MapLockFileName(identity)) << LockText(c.holder);
    MapLock taken;
    LockHolder seen;
    EXPECT_EQ(AcquireMapLock(identity, taken, seen), c.outcome);
    if (c.outcome == LockOutcome::Held) {
      EXPECT_EQ(LockFile(), LockText(self)) << "taken over";
      ReleaseMapLock(taken);
    } else {
      EXPECT_EQ(seen.pid, c.holder.pid);
      EXPECT_EQ(seen.host, c.holder.host);
      EXPECT_EQ(LockFile(), LockText(c.holder)) << "left as it was";
      ReleaseMapLock(taken);
      EXPECT_TRUE(std::filesystem::exists(MapLockFileName(identity))) << "not this run's to remove";
    }
    std::filesystem::remove(MapLockFileName(identity));
  }
  // A new map has no lock.
  MapLock none;
  EXPECT_EQ(AcquireMapLock(RecoveryIdentityOf(""), none, other), LockOutcome::NotMade);
}

// Recovery files are written beside the map, numbered after every
// generation already there (any run's), and listed newest first.
TEST_F(MapLockFile, WrittenBesideTheMapInNumberedGenerations) {
  CubeMap map;
  ResizeCubeMap(map, 1, 1, 1);
  std::string path;
  std::string error;
  std::ofstream(RecoveryFileName(identity, 999999, 4)) << "CBM1";
  ASSERT_TRUE(WriteRecoveryFile(identity, 7, map, StartPosition{}, path, error)) << error;
  EXPECT_EQ(path, RecoveryFileName(identity, 7, 5));
  ASSERT_TRUE(WriteRecoveryFile(identity, 7, map, StartPosition{}, path, error)) << error;
  EXPECT_EQ(path, RecoveryFileName(identity, 7, 6));
  const std::vector<RecoveryFile> files = ListRecoveries(identity);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, RecoveryFileName(identity, 7, 6));
  EXPECT_TRUE(files[0].beside);
  EXPECT_EQ(files[2].path, RecoveryFileName(identity, 999999, 4));
  // Another map's files are not its.
  EXPECT_TRUE(ListRecoveries(RecoveryIdentityOf("castle.map")).empty());
}

}  // namespace
}  // namespace cme
