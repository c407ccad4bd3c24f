// Saves of one name at the same time, from two threads and from two
// processes: each save that says it succeeded leaves a whole file (its own
// or another save's, never a mix), no temporary file outlives them, and
// files are made with the modes the umask gives without the process umask
// ever being touched.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/working_folder.h"

namespace cme {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int SAVES_PER_WRITER = 1000;

// The bytes of save `seq` of writer `writer`: a 16-byte head naming both
// and the length, then bytes that follow from them, 64 to 4,095 bytes in
// all, so that a file holding parts of two saves cannot pass for either.
Bytes Payload(std::uint32_t writer, std::uint32_t seq) {
  const std::uint32_t size = 64 + (writer * 7919u + seq * 104729u) % 4032u;
  Bytes bytes(size);
  const std::uint32_t head[4] = {0x50454D43u /* "CMEP" */, writer, seq, size};
  std::memcpy(bytes.data(), head, sizeof head);
  std::uint64_t state = (std::uint64_t{writer} << 32 | seq) * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = sizeof head; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// What a file holds after a save of (writer, seq) said it succeeded.
enum class Found { Own, OthersWhole, Torn };

Found Judge(const Bytes& file, std::uint32_t writer, std::uint32_t seq) {
  if (file.size() < 16) return Found::Torn;
  std::uint32_t head[4];
  std::memcpy(head, file.data(), sizeof head);
  if (head[0] != 0x50454D43u || head[3] != file.size()) return Found::Torn;
  if (Payload(head[1], head[2]) != file) return Found::Torn;
  if (head[1] == writer) return head[2] == seq ? Found::Own : Found::Torn;  // never an older one of its own
  return Found::OthersWhole;
}

Bytes FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::string& folder = ".") {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The process umask as the system reports it, read without changing it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  ADD_FAILURE() << "no Umask line in /proc/self/status";
  return 0;
}

// Sets the umask without going through umask() below.
mode_t SetUmask(mode_t mask) { return static_cast<mode_t>(::syscall(SYS_umask, mask)); }

}  // namespace
}  // namespace cme

// Every call of umask() in this program, from any thread, is counted here
// on its way to the system: the saves must make none.
std::atomic<int> umaskCalls{0};
extern "C" mode_t umask(mode_t mask) {
  ++umaskCalls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace cme {
namespace {

// What one writer saw over its saves.
struct Tally {
  int failed = 0;
  int torn = 0;
  int own = 0;
  int others = 0;
  std::string firstError;
};

void SaveRepeatedly(std::uint32_t writer, const std::string& name, Tally& tally) {
  for (std::uint32_t seq = 0; seq < SAVES_PER_WRITER; ++seq) {
    const Bytes bytes = Payload(writer, seq);
    std::string error;
    if (!WriteFileReplacing(name, bytes.data(), bytes.size(), error)) {
      if (tally.failed++ == 0) tally.firstError = error;
      continue;
    }
    switch (Judge(FileBytes(name), writer, seq)) {
      case Found::Own: ++tally.own; break;
      case Found::OthersWhole: ++tally.others; break;
      case Found::Torn: ++tally.torn; break;
    }
  }
}

class SavesAtOnce : public test::WorkingFolderTest {};

TEST_F(SavesAtOnce, TwoThreadsSavingOneNameEachLeaveWholeFiles) {
  const mode_t umaskBefore = CurrentUmask();
  Tally tallies[2];
  std::thread first(SaveRepeatedly, 1, "shared.cbm", std::ref(tallies[0]));
  std::thread second(SaveRepeatedly, 2, "shared.cbm", std::ref(tallies[1]));
  first.join();
  second.join();
  for (const Tally& t : tallies) {
    EXPECT_EQ(t.failed, 0) << "first failure: " << t.firstError;
    EXPECT_EQ(t.torn, 0) << "saves that reported success but left something else";
    EXPECT_EQ(t.own + t.others + t.failed + t.torn, SAVES_PER_WRITER);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"shared.cbm"}) << "no temporary file left";
  EXPECT_NE(Judge(FileBytes("shared.cbm"), 0, 0), Found::Torn);
  EXPECT_EQ(CurrentUmask(), umaskBefore);
}

TEST_F(SavesAtOnce, TwoProcessesSavingOneNameEachLeaveWholeFiles) {
  // Each child saves and judges on its own and reports through its exit
  // code: 0 when every save succeeded and left a whole file.
  pid_t children[2];
  for (std::uint32_t writer = 1; writer <= 2; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Tally tally;
      SaveRepeatedly(writer, "shared.cbm", tally);
      ::_exit(tally.failed != 0 ? 1 : tally.torn != 0 ? 2 : 0);
    }
    children[writer - 1] = child;
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the saving child was ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << (WEXITSTATUS(status) == 1 ? "a save failed" : "a save left another's or a torn file");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"shared.cbm"}) << "no temporary file left";
  EXPECT_NE(Judge(FileBytes("shared.cbm"), 0, 0), Found::Torn);
}

// New files from two threads at once get 0666 less the umask, for two
// umask values, and the process umask is never touched: it is one for all
// threads, so that a change of it for a moment changes the modes of files
// other threads make in that moment.
TEST_F(SavesAtOnce, NewFilesFollowTheUmaskAndLeaveItAlone) {
  constexpr int FILES_PER_THREAD = 200;
  const mode_t original = SetUmask(022);
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    SetUmask(mask);
    std::atomic<int> failed{0};
    const int callsBefore = umaskCalls.load();
    auto make = [&](int thread) {
      const Bytes bytes = {1, 2, 3};
      for (int n = 0; n < FILES_PER_THREAD; ++n) {
        std::string error;
        const std::string name = "new-" + std::to_string(mask) + "-" + std::to_string(thread) +
                                 "-" + std::to_string(n) + ".cbm";
        if (!WriteFileReplacing(name, bytes.data(), bytes.size(), error)) ++failed;
      }
    };
    std::thread a(make, 0);
    std::thread b(make, 1);
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(umaskCalls.load() - callsBefore, 0) << "saves changed the process umask";
    EXPECT_EQ(CurrentUmask(), mask);
    int wrongMode = 0;
    mode_t example = 0;
    for (const std::string& name : Entries()) {
      if (name.rfind("new-" + std::to_string(mask) + "-", 0) != 0) continue;
      struct stat info {};
      ASSERT_EQ(::stat(name.c_str(), &info), 0);
      if ((info.st_mode & 07777) != (0666 & ~mask)) {
        ++wrongMode;
        example = info.st_mode & 07777;
      }
    }
    EXPECT_EQ(wrongMode, 0) << "files not of mode " << std::oct << (0666 & ~mask) << ", e.g. "
                            << example;
  }
  SetUmask(original);
  for (const std::string& name : Entries()) {
    EXPECT_EQ(name.find(".cme-save"), std::string::npos) << "temporary file left: " << name;
  }
}

}  // namespace
}  // namespace cme
