#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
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


void WriteBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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

}  // namespace
}  // namespace cme
