#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/unprivileged.h"
#include "support/working_folder.h"

namespace cme {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What RunInChild gives for a child that had not ended in time.
constexpr int STILL_RUNNING = -1000;

// Runs `attempt` in a child process and gives its exit code, minus the
// number of the signal that ended it, or STILL_RUNNING when it had not
// ended after `seconds` (it is then killed). A call that would wait for
// good, or a signal that would end the program, shows up here instead of
// hanging or ending the test program.
int RunInChild(const std::function<int()>& attempt, int seconds = 10) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(attempt());
  if (child < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return STILL_RUNNING;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

Bytes FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Entries(const std::string& folder = ".") {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Save(const std::string& name, const Bytes& bytes, std::string& error) {
  return WriteFileReplacing(name, bytes.data(), bytes.size(), error);
}

// File system entries that are not regular files.
enum class Kind { Fifo, Folder, Socket, Device };

struct Special {
  Kind kind;
  const char* name;
};

const Special SPECIALS[] = {
    {Kind::Fifo, "pipe.cbm"},
    {Kind::Folder, "folder.cbm"},
    {Kind::Socket, "socket.cbm"},
    {Kind::Device, "device.cbm"},
};

// Makes the entry; false when this system does not let the tests make it
// (a device node needs privilege).
bool Make(const Special& s) {
  switch (s.kind) {
    case Kind::Fifo: return ::mkfifo(s.name, 0666) == 0;
    case Kind::Folder: return ::mkdir(s.name, 0755) == 0;
    case Kind::Socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, s.name, sizeof address.sun_path - 1);
      const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address),
                                           sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      return bound;
    }
    case Kind::Device:
      // The numbers of the null device: reading it ends at once, writing
      // swallows everything.
      return ::mknod(s.name, S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  }
  return false;
}

// Whether the entry is still there and still of its kind.
bool StillThere(const Special& s) {
  struct stat info {};
  if (::lstat(s.name, &info) != 0) return false;
  switch (s.kind) {
    case Kind::Fifo: return S_ISFIFO(info.st_mode);
    case Kind::Folder: return S_ISDIR(info.st_mode);
    case Kind::Socket: return S_ISSOCK(info.st_mode);
    case Kind::Device: return S_ISCHR(info.st_mode);
  }
  return false;
}

// True when `text` is a sequence of whole UTF-8 characters.
bool ValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += length;
  }
  return true;
}

class Files : public test::WorkingFolderTest {};

TEST_F(Files, ReadingRefusesWhatIsNotARegularFileWithoutWaiting) {
  WriteBytes("plain.cbm", {1, 2, 3});
  Bytes bytes;
  std::uint64_t length = 0;
  ASSERT_EQ(ReadFileBytes("plain.cbm", 100, bytes, length), FileReadStatus::Ok);
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));

  for (const Special& s : SPECIALS) {
    SCOPED_TRACE(s.name);
    if (!Make(s)) {
      ASSERT_EQ(s.kind, Kind::Device) << "could not make " << s.name;
      continue;  // no privilege for device nodes here
    }
    // A FIFO without a writer would hold a blocking open for good.
    const int outcome = RunInChild([&] {
      Bytes read = {9, 9};
      std::uint64_t readLength = 7;
      const FileReadStatus status = ReadFileBytes(s.name, 1 << 20, read, readLength);
      const FileReadStatus expected =
          s.kind == Kind::Folder ? FileReadStatus::Folder : FileReadStatus::NotRegular;
      return status == expected && read.empty() && readLength == 0 ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0) << (outcome == STILL_RUNNING ? "still waiting after 10 s" : "");
    EXPECT_TRUE(StillThere(s));
  }
}

// A missing file, a folder and a file the user may not read are each told
// apart, as a readable file is from all of them; read as an ordinary user,
// since root may read any file.
TEST_F(Files, EachReasonANameCannotBeReadIsToldApart) {
  WriteBytes("plain.cbm", {1, 2, 3});
  WriteBytes("secret.cbm", {1, 2, 3});
  ASSERT_EQ(::chmod("plain.cbm", 0644), 0);
  ASSERT_EQ(::chmod("secret.cbm", 0), 0);
  ASSERT_EQ(::mkdir("folder.cbm", 0755), 0);
  const struct {
    const char* name;
    FileReadStatus status;
    const char* problem;
  } cases[] = {
      {"plain.cbm", FileReadStatus::Ok, ""},
      {"missing.cbm", FileReadStatus::Missing, "no such file"},
      {"no-folder/map.cbm", FileReadStatus::Missing, "no such file"},
      {"folder.cbm", FileReadStatus::Folder, "it is a folder"},
      {"secret.cbm", FileReadStatus::NoPermission, "permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int outcome = test::ResultUnprivileged([&] {
      Bytes read;
      std::uint64_t length = 0;
      return static_cast<int>(ReadFileBytes(c.name, 100, read, length));
    });
    ASSERT_NE(outcome, test::CANNOT_DROP_RIGHTS);
    EXPECT_EQ(outcome, static_cast<int>(c.status));
    EXPECT_STREQ(FileReadProblem(c.status), c.problem);
  }
}

TEST_F(Files, AFileSizeLimitFailsTheSaveInsteadOfEndingTheProgram) {
  const Bytes old(1000, 0x55);
  WriteBytes("keep.cbm", old);
  const int outcome = RunInChild([] {
    ::signal(SIGXFSZ, SIG_DFL);  // as a program starts
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 8192;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    std::string error;
    const Bytes map(100000, 0x5A);
    if (Save("keep.cbm", map, error)) return 1;
    return error == "File too large" ? 0 : 2;
  });
  EXPECT_EQ(outcome, 0) << (outcome == -SIGXFSZ ? "ended by SIGXFSZ" : "");
  EXPECT_EQ(FileBytes("keep.cbm"), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.cbm"}) << "no temporary file left";
}

TEST_F(Files, TheNextSaveOfATargetRemovesWhatAnInterruptedSaveOfItLeft) {
  const Bytes old(1000, 0x55);
  WriteBytes("level.cbm", old);
  // A save that dies half-way through its write, as one killed would: the
  // file size limit stops the write, and the handler ends the process on
  // the spot.
  const int outcome = RunInChild([] {
    ::signal(SIGXFSZ, [](int) { ::_exit(42); });
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 8192;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    std::string error;
    Save("level.cbm", Bytes(100000, 0x5A), error);
    return 1;
  });
  ASSERT_EQ(outcome, 42) << "the save was not interrupted";
  EXPECT_EQ(FileBytes("level.cbm"), old);
  ASSERT_EQ(Entries().size(), 2u) << "the interrupted save left its temporary file";

  const Bytes map(5000, 0x66);
  std::string error;
  ASSERT_TRUE(Save("level.cbm", map, error)) << error;
  EXPECT_EQ(FileBytes("level.cbm"), map);
  EXPECT_EQ(Entries(), std::vector<std::string>{"level.cbm"});

  // A name as long as a folder entry may be still has room for its
  // temporary file.
  const std::string longName(255, 'n');
  ASSERT_TRUE(Save(longName, map, error)) << error;
  EXPECT_EQ(FileBytes(longName), map);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"level.cbm", longName}));
}

// A save of a name while another save of the same name is under way (a
// second editor, or a save to the name the autosave is writing) leaves the
// other's temporary file alone: both finish, and the last to finish is what
// the file holds. The other save runs in this process and in another one.
TEST_F(Files, ASaveLeavesTheTemporaryFileOfAnotherSaveUnderWayAlone) {
  const Bytes first(6000, 0x11);
  const Bytes second(3000, 0x22);
  WriteBytes("map.cbm", Bytes(100, 0x99));

  // In this process: the first save is half written when the second runs.
  FileReplacement under;
  std::string error;
  ASSERT_TRUE(BeginReplacingFile("map.cbm", under, error)) << error;
  ASSERT_TRUE(ReplacementWrite(under, first.data(), 3000, error)) << error;
  ASSERT_TRUE(Save("map.cbm", second, error)) << error;
  EXPECT_EQ(FileBytes("map.cbm"), second);
  ASSERT_TRUE(ReplacementWrite(under, first.data() + 3000, 3000, error)) << error;
  ASSERT_TRUE(FinishReplacingFile(under, error)) << error;
  EXPECT_EQ(FileBytes("map.cbm"), first);
  EXPECT_EQ(Entries(), std::vector<std::string>{"map.cbm"});

  // In another process, which waits half-way for a byte on a pipe.
  int go[2];
  int ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileReplacement mine;
    std::string why;
    if (!BeginReplacingFile("map.cbm", mine, why) ||
        !ReplacementWrite(mine, first.data(), 3000, why)) {
      ::_exit(1);
    }
    char byte = 0;
    if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(2);
    if (!ReplacementWrite(mine, first.data() + 3000, 3000, why)) ::_exit(3);
    ::_exit(FinishReplacingFile(mine, why) ? 0 : 4);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_TRUE(Save("map.cbm", second, error)) << error;
  EXPECT_EQ(FileBytes("map.cbm"), second);
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the other process's save failed at step " << WEXITSTATUS(status);
  EXPECT_EQ(FileBytes("map.cbm"), first);
  EXPECT_EQ(Entries(), std::vector<std::string>{"map.cbm"});
  for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
}

// Temporary files that interrupted saves left (their save no longer runs)
// go at the next save into their folder, whatever target they were for;
// files that only look alike stay.
TEST_F(Files, ASaveRemovesTheTemporaryFilesOfInterruptedSavesInItsFolder) {
  const char* const stale[] = {
      ".map.cbm.a8Z0qK.cme-save",    // an interrupted save of map.cbm
      ".other.cbm.Qw3rt9.cme-save",  // of another map in the same folder
      ".map.cbm.cme-save",           // of map.cbm by an earlier version of the editor
  };
  const char* const kept[] = {
      "notes.cme-save",
      ".map.cbm.cme-save.txt",
      ".map.cbm.toolong9.cme-save",
      ".other.cbm.cme-save",  // an earlier version's, but of another target: its own save removes it
  };
  for (const char* name : stale) WriteBytes(name, {1});
  for (const char* name : kept) WriteBytes(name, {2});
  std::string error;
  ASSERT_TRUE(Save("map.cbm", Bytes(500, 3), error)) << error;
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  expected.push_back("map.cbm");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

// The temporary name is cut to fit a folder entry at a character's
// boundary: a name of 82 three-byte characters is a legal name.
TEST_F(Files, TheTemporaryNameOfALongNameIsCutBetweenCharacters) {
  std::string name;
  for (int n = 0; n < 82; ++n) name += "\xE5\x9C\xB0";  // 地
  name += ".cbm";
  ASSERT_EQ(name.size(), 250u);
  FileReplacement replacement;
  std::string error;
  ASSERT_TRUE(BeginReplacingFile(name, replacement, error)) << error;
  const std::string temporary = replacement.temporary;
  EXPECT_LE(temporary.size(), 255u);
  EXPECT_TRUE(ValidUtf8(temporary)) << "the temporary name was cut inside a character";
  // "." + the name's first whole characters + "." + six random characters +
  // ".cme-save".
  const std::string SUFFIX = ".cme-save";
  ASSERT_GT(temporary.size(), 1 + 7 + SUFFIX.size());
  EXPECT_EQ(temporary.front(), '.');
  EXPECT_EQ(temporary.substr(temporary.size() - SUFFIX.size()), SUFFIX);
  const std::string kept = temporary.substr(1, temporary.size() - 1 - 7 - SUFFIX.size());
  EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "the temporary name starts as the name";
  EXPECT_EQ(kept.size(), 237u) << "as many whole characters as fit";
  ASSERT_TRUE(ReplacementWrite(replacement, reinterpret_cast<const std::uint8_t*>("CBM1"), 4, error));
  ASSERT_TRUE(FinishReplacingFile(replacement, error)) << error;
  EXPECT_EQ(FileBytes(name), (Bytes{'C', 'B', 'M', '1'}));
  EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

TEST_F(Files, SavingRefusesATargetThatIsNotARegularFile) {
  const Bytes map(3000, 0x66);
  for (const Special& s : SPECIALS) {
    SCOPED_TRACE(s.name);
    if (!Make(s)) {
      ASSERT_EQ(s.kind, Kind::Device) << "could not make " << s.name;
      continue;
    }
    std::string error;
    EXPECT_FALSE(Save(s.name, map, error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_TRUE(StillThere(s));
    // Reached through a link, and through a path with "." in it.
    const std::string link = std::string("link-to-") + s.name;
    ASSERT_EQ(::symlink(s.name, link.c_str()), 0);
    error.clear();
    EXPECT_FALSE(Save(link, map, error));
    EXPECT_EQ(error, "not a regular file");
    error.clear();
    EXPECT_FALSE(Save(std::string("././/") + s.name, map, error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_TRUE(StillThere(s));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::filesystem::remove(link);
  }
  std::vector<std::string> left = Entries();
  for (const Special& s : SPECIALS) std::erase(left, std::string(s.name));
  EXPECT_TRUE(left.empty()) << "no temporary file left: " << (left.empty() ? "" : left[0]);
}

TEST_F(Files, SavingThroughASymlinkReplacesTheFileItNames) {
  const Bytes old(1000, 0x55);
  ASSERT_EQ(::mkdir("maps", 0755), 0);
  WriteBytes("maps/real.cbm", old);
  ASSERT_EQ(::chmod("maps/real.cbm", 0640), 0);
  ASSERT_EQ(::symlink("real.cbm", "maps/link.cbm"), 0);  // relative to its own folder
  ASSERT_EQ(::symlink("maps/link.cbm", "chain.cbm"), 0);  // a link to a link
  ASSERT_EQ(::symlink("maps/new.cbm", "dangling.cbm"), 0);

  struct Case {
    const char* saved;
    const char* written;
  };
  const Case cases[] = {
      {"maps/link.cbm", "maps/real.cbm"},
      {"chain.cbm", "maps/real.cbm"},
      {"dangling.cbm", "maps/new.cbm"},
  };
  std::uint8_t fill = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    const Bytes map(2000, fill++);
    std::string error;
    ASSERT_TRUE(Save(c.saved, map, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(c.saved)) << "the link stays a link";
    EXPECT_EQ(FileBytes(c.written), map);
  }
  EXPECT_EQ(std::filesystem::read_symlink("maps/link.cbm"), "real.cbm");
  struct stat info {};
  ASSERT_EQ(::stat("maps/real.cbm", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"chain.cbm", "dangling.cbm", "maps"}));
  EXPECT_EQ(Entries("maps"), (std::vector<std::string>{"link.cbm", "new.cbm", "real.cbm"}));

  // Links that lead round in a circle name no file.
  ASSERT_EQ(::symlink("loop-b", "loop-a"), 0);
  ASSERT_EQ(::symlink("loop-a", "loop-b"), 0);
  std::string error;
  EXPECT_FALSE(Save("loop-a", old, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_symlink("loop-a"));
  EXPECT_TRUE(std::filesystem::is_symlink("loop-b"));
}

TEST_F(Files, SavingKeepsTheReplacedFilesOwnerAndModeAndSplitsHardLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  constexpr uid_t NOBODY = 65534;
  constexpr gid_t NOGROUP = 65534;
  const Bytes old(1000, 0x55);
  WriteBytes("theirs.cbm", old);
  ASSERT_EQ(::chown("theirs.cbm", NOBODY, NOGROUP), 0);
  ASSERT_EQ(::chmod("theirs.cbm", 0604), 0);
  ASSERT_EQ(::link("theirs.cbm", "other-name.cbm"), 0);

  const Bytes map(2000, 0x66);
  std::string error;
  ASSERT_TRUE(Save("theirs.cbm", map, error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat("theirs.cbm", &info), 0);
  EXPECT_EQ(info.st_uid, NOBODY);
  EXPECT_EQ(info.st_gid, NOGROUP);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(FileBytes("theirs.cbm"), map);
  // The save puts a new file under the name: another hard link to the old
  // file keeps the old contents.
  EXPECT_EQ(FileBytes("other-name.cbm"), old);
}

}  // namespace
}  // namespace cme
