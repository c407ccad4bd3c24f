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
      return status == FileReadStatus::Unreadable && read.empty() && readLength == 0 ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0) << (outcome == STILL_RUNNING ? "still waiting after 10 s" : "");
    EXPECT_TRUE(StillThere(s));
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
