// Whole-file reads and the atomic replace on Windows: read-only files,
// folders and devices are refused with the reasons the Linux build gives,
// names may use '\' and UTF-8, and no temporary file outlives a save.
#include "platform/files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

Bytes FileBytes(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& name, const Bytes& bytes) {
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

void SetReadOnly(const std::string& name, bool readOnly) {
  const std::wstring wide = std::filesystem::path(name).wstring();
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), attributes));
}

// Sets the file's last write time back.
void LastWrittenSecondsAgo(const std::string& name, int seconds) {
  const HANDLE handle = ::CreateFileW(std::filesystem::path(name).wstring().c_str(),
                                      FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{};
  time.LowPart = now.dwLowDateTime;
  time.HighPart = now.dwHighDateTime;
  time.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ull;
  FILETIME then{};
  then.dwLowDateTime = time.LowPart;
  then.dwHighDateTime = time.HighPart;
  EXPECT_TRUE(::SetFileTime(handle, nullptr, nullptr, &then));
  ::CloseHandle(handle);
}

class Win32Files : public test::WorkingFolderTest {
 protected:
  void TearDown() override {
    // A read-only file would keep the test's folder from being removed.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".", ignored)) {
      const std::wstring wide = entry.path().wstring();
      ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    WorkingFolderTest::TearDown();
  }
};

TEST_F(Win32Files, ReplacesWholeAndLeavesNoTemporaryFile) {
  const Bytes first = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes second = {9, 9, 9};
  std::filesystem::create_directory("maps");
  // Saves killed half-way left their temporary files (this version's and
  // an earlier one's); the next save into the folder removes them.
  for (const char* left : {"maps/.castle.cbm.cme-save", "maps/.castle.cbm.k2Zq9A.cme-save",
                           "maps/.other.cbm.Pq71xY.cme-save"}) {
    WriteBytes(left, {0xEE});
    LastWrittenSecondsAgo(left, 61);
  }
  std::string error;
  for (const char* name : {"castle.cbm", "maps\\castle.cbm", "maps/castle.cbm"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Save(name, first, error)) << error;
    EXPECT_EQ(FileBytes(name), first);
    ASSERT_TRUE(Save(name, second, error)) << error;  // shorter: nothing of the old one stays
    EXPECT_EQ(FileBytes(name), second);
    std::vector<std::uint8_t> read;
    std::uint64_t length = 0;
    ASSERT_EQ(ReadFileBytes(name, 100, read, length), FileReadStatus::Ok);
    EXPECT_EQ(read, second);
    EXPECT_EQ(length, second.size());
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"castle.cbm", "maps"}));
  EXPECT_EQ(Entries("maps"), (std::vector<std::string>{"castle.cbm"}));
}

TEST_F(Win32Files, ReadStopsAtTheLimitAndTellsTheWholeLength) {
  WriteBytes("big.cbm", Bytes(1000, 7));
  std::vector<std::uint8_t> read;
  std::uint64_t length = 0;
  ASSERT_EQ(ReadFileBytes("big.cbm", 10, read, length), FileReadStatus::Ok);
  EXPECT_EQ(read, Bytes(10, 7));
  EXPECT_EQ(length, 1000u);
}

TEST_F(Win32Files, UnicodeNamesAreWrittenAndReadAsUtf8) {
  const std::string name = "mapa-a\xC3\xB1o\xE2\x82\xAC.cbm";  // mapa-año€.cbm
  std::string error;
  ASSERT_TRUE(Save(name, {4, 2}, error)) << error;
  // The name Windows holds is the UTF-16 of the UTF-8 one.
  const std::filesystem::path wide(L"mapa-a\u00F1o\u20AC.cbm");
  EXPECT_TRUE(std::filesystem::exists(wide));
  EXPECT_EQ(std::filesystem::file_size(wide), 2u);
  std::vector<std::uint8_t> read;
  std::uint64_t length = 0;
  ASSERT_EQ(ReadFileBytes(name, 10, read, length), FileReadStatus::Ok);
  EXPECT_EQ(read, (Bytes{4, 2}));
  EXPECT_TRUE(RemoveFile(name));
  EXPECT_FALSE(std::filesystem::exists(wide));
}

// What cannot be saved is reported as the Linux build reports it, and the
// old file, when there is one, stays as it was.
TEST_F(Win32Files, RefusedSavesKeepWhatWasThere) {
  WriteBytes("locked.cbm", {1, 1});
  SetReadOnly("locked.cbm", true);
  std::filesystem::create_directory("folder.cbm");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"locked.cbm", "Permission denied"},
      {"folder.cbm", "not a regular file"},
      {"NUL", "not a regular file"},
      {"no such folder\\new.cbm", "No such file or directory"},
      {"", "empty file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Save(c.name, {9, 9, 9}, error));
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_EQ(FileBytes("locked.cbm"), (Bytes{1, 1}));
  EXPECT_TRUE(std::filesystem::is_directory("folder.cbm"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.cbm", "locked.cbm"}));
}

TEST_F(Win32Files, ReadsNothingButFilesOnDisk) {
  std::filesystem::create_directory("folder.cbm");
  WriteBytes("locked.cbm", {5});
  SetReadOnly("locked.cbm", true);  // read-only still reads
  const struct {
    const char* name;
    FileReadStatus status;
  } cases[] = {
      {"missing.cbm", FileReadStatus::Missing},
      {"no such folder\\map.cbm", FileReadStatus::Missing},
      {"folder.cbm", FileReadStatus::Folder},
      {"NUL", FileReadStatus::NotRegular},
      {"locked.cbm", FileReadStatus::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> read = {42};
    std::uint64_t length = 42;
    EXPECT_EQ(ReadFileBytes(c.name, 100, read, length), c.status);
    if (c.status != FileReadStatus::Ok) {
      EXPECT_TRUE(read.empty());
      EXPECT_EQ(length, 0u);
    }
  }
  // Reading creates nothing.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder.cbm", "locked.cbm"}));
}

// Temporary files that a save may still be using stay: one held open (a
// save under way, however old its last write) and one written less than a
// minute ago (a save in the moment of its rename). A save under way
// finishes after another save of the same name.
TEST_F(Win32Files, TemporaryFilesThatMayBeInUseStay) {
  WriteBytes(".map.cbm.Fresh1.cme-save", {1});
  WriteBytes(".map.cbm.HeldXY.cme-save", {2});
  LastWrittenSecondsAgo(".map.cbm.HeldXY.cme-save", 3600);
  const HANDLE held = ::CreateFileW(L".map.cbm.HeldXY.cme-save", GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileReplacement under;
  std::string error;
  ASSERT_TRUE(BeginReplacingFile("map.cbm", under, error)) << error;
  ASSERT_TRUE(ReplacementWrite(under, reinterpret_cast<const std::uint8_t*>("first"), 5, error));
  ASSERT_TRUE(Save("map.cbm", {9, 9}, error)) << error;
  EXPECT_EQ(FileBytes("map.cbm"), (Bytes{9, 9}));
  ASSERT_TRUE(FinishReplacingFile(under, error)) << error;
  EXPECT_EQ(FileBytes("map.cbm"), (Bytes{'f', 'i', 'r', 's', 't'}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{".map.cbm.Fresh1.cme-save",
                                                 ".map.cbm.HeldXY.cme-save", "map.cbm"}));
  ::CloseHandle(held);
}

DWORD AttributesOf(const std::string& name) {
  return ::GetFileAttributesW(std::filesystem::path(name).wstring().c_str());
}

// The replaced file keeps its attributes: a hidden system file stays
// hidden and system. (The read-only attribute still refuses the save, as
// before: RefusedSavesKeepWhatWasThere.)
TEST_F(Win32Files, AReplacedFileKeepsItsAttributes) {
  WriteBytes("hidden.cbm", {1, 1});
  const DWORD marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(::SetFileAttributesW(L"hidden.cbm", marks));
  ASSERT_EQ(AttributesOf("hidden.cbm") & marks, marks) << "this system keeps no such attributes";
  std::string error;
  ASSERT_TRUE(Save("hidden.cbm", {2, 2, 2}, error)) << error;
  EXPECT_EQ(FileBytes("hidden.cbm"), (Bytes{2, 2, 2}));
  EXPECT_EQ(AttributesOf("hidden.cbm") & marks, marks);
  EXPECT_EQ(Entries(), std::vector<std::string>{"hidden.cbm"});
}

// The file's access rules (its DACL) as a security descriptor string, ""
// when they cannot be read.
std::wstring AccessRules(const wchar_t* name) {
  PACL rules = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &rules, nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::wstring();
  }
  wchar_t* text = nullptr;
  std::wstring result;
  if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                             DACL_SECURITY_INFORMATION, &text,
                                                             nullptr)) {
    result = text;
    ::LocalFree(text);
  }
  ::LocalFree(descriptor);
  return result;
}

// A map whose access rules were set apart from its folder's (here: only
// Everyone, full access, nothing inherited) keeps them after a save.
TEST_F(Win32Files, AReplacedFileKeepsItsAccessRules) {
  WriteBytes("guarded.cbm", {1});
  const wchar_t* const RULES = L"D:P(A;;FA;;;WD)";
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(RULES, SDDL_REVISION_1,
                                                                    &wanted, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL rules = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(wanted, &present, &rules, &defaulted));
  const DWORD set = ::SetNamedSecurityInfoW(
      const_cast<wchar_t*>(L"guarded.cbm"), SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, rules,
      nullptr);
  ::LocalFree(wanted);
  if (set != ERROR_SUCCESS || AccessRules(L"guarded.cbm") != RULES) {
    GTEST_SKIP() << "this system keeps no access rules of a file here (error " << set << ", read \""
                 << std::filesystem::path(AccessRules(L"guarded.cbm")).string() << "\")";
  }
  std::string error;
  ASSERT_TRUE(Save("guarded.cbm", {2, 2}, error)) << error;
  EXPECT_EQ(FileBytes("guarded.cbm"), (Bytes{2, 2}));
  EXPECT_EQ(std::filesystem::path(AccessRules(L"guarded.cbm")).string(),
            std::filesystem::path(RULES).string());
}

// A symbolic link is followed as on Linux: the file it names is replaced
// (or made), and the link stays a link.
TEST_F(Win32Files, SavingThroughASymbolicLinkReplacesTheFileItNames) {
  WriteBytes("real.cbm", {1});
  std::filesystem::create_directory("maps");
  if (!::CreateSymbolicLinkW(L"maps\\link.cbm", L"..\\real.cbm",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "this system makes no symbolic links here (error " << ::GetLastError() << ")";
  }
  // Wine 8 says it made the link and makes nothing.
  const DWORD made = AttributesOf("maps\\link.cbm");
  if (made == INVALID_FILE_ATTRIBUTES || (made & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "CreateSymbolicLinkW succeeded but made no link here: not tested";
  }
  ASSERT_TRUE(::CreateSymbolicLinkW(L"dangling.cbm", L"maps\\new.cbm",
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
  // A link whose file is missing is opened as a link (Wine cannot).
  const HANDLE probe = ::CreateFileW(L"dangling.cbm", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const DWORD probeError = probe == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
  struct Case {
    const char* saved;
    const char* written;
  };
  std::vector<Case> cases = {{"maps\\link.cbm", "real.cbm"}};
  if (probeError == 0) cases.push_back({"dangling.cbm", "maps\\new.cbm"});
  std::uint8_t fill = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    const Bytes map(100, fill++);
    std::string error;
    ASSERT_TRUE(Save(c.saved, map, error)) << error;
    EXPECT_NE(AttributesOf(c.saved) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays a link";
    EXPECT_EQ(FileBytes(c.written), map);
  }
  if (probeError != 0) {
    EXPECT_EQ(Entries("maps"), (std::vector<std::string>{"link.cbm"}));
    EXPECT_TRUE(std::filesystem::exists("real.cbm"));
    GTEST_SKIP() << "a link to a missing file cannot be opened here (error " << probeError
                 << "): saving through one is not tested";
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.cbm", "maps", "real.cbm"}));
  EXPECT_EQ(Entries("maps"), (std::vector<std::string>{"link.cbm", "new.cbm"}));
}

// Another program that holds the map open without sharing deletion for a
// moment (a preview, a virus scanner) delays the save; one that keeps it
// open makes it fail with that reason, and the map stays as it was.
TEST_F(Win32Files, ASaveWaitsBrieflyForAFileInUse) {
  WriteBytes("busy.cbm", {1, 1});
  auto holdOpen = [] {
    return ::CreateFileW(L"busy.cbm", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE held = holdOpen();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::CloseHandle(held);
  });
  std::string error;
  const bool saved = Save("busy.cbm", {2, 2, 2}, error);
  release.join();
  EXPECT_TRUE(saved) << error;
  EXPECT_EQ(FileBytes("busy.cbm"), (Bytes{2, 2, 2}));

  held = holdOpen();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  error.clear();
  EXPECT_FALSE(Save("busy.cbm", {3, 3, 3}, error));
  EXPECT_EQ(error, "in use by another program");
  ::CloseHandle(held);
  EXPECT_EQ(FileBytes("busy.cbm"), (Bytes{2, 2, 2}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"busy.cbm"}) << "no temporary file left";
}

// A name of 82 CJK characters is legal; its temporary name is cut between
// characters to fit a folder entry.
TEST_F(Win32Files, ALongNameOfWideCharactersIsSaved) {
  std::string name;
  std::wstring wide;
  for (int n = 0; n < 82; ++n) {
    name += "\xE5\x9C\xB0";  // 地
    wide += L'\u5730';
  }
  name += ".cbm";
  wide += L".cbm";
  FileReplacement replacement;
  std::string error;
  ASSERT_TRUE(BeginReplacingFile(name, replacement, error)) << error;
  std::wstring temporary;
  EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, replacement.temporary.data(),
                                  static_cast<int>(replacement.temporary.size()), nullptr, 0),
            0)
      << "the temporary name was cut inside a character";
  AbandonReplacingFile(replacement);
  ASSERT_TRUE(Save(name, {7, 7}, error)) << error;
  EXPECT_EQ(FileBytes(std::filesystem::path(wide)), (Bytes{7, 7}));
  ASSERT_TRUE(Save(name, {8}, error)) << error;
  EXPECT_EQ(FileBytes(std::filesystem::path(wide)), (Bytes{8}));
  EXPECT_EQ(Entries().size(), 1u) << "no temporary file left";
}

// Two threads saving one name at once: each save that succeeded left a
// whole file (its own or the other thread's), and nothing else remains.
TEST_F(Win32Files, TwoThreadsSavingOneNameLeaveWholeFiles) {
  constexpr int SAVES = 100;
  // Save n of a writer: its number and the writer's in front, then a fill
  // of its own, of a length of its own.
  auto make = [](int writer, int n) {
    Bytes map(100 + (n * 37 + writer * 11) % 900, static_cast<std::uint8_t>(writer * 31 + n));
    map[0] = static_cast<std::uint8_t>(writer);
    map[1] = static_cast<std::uint8_t>(n & 0xFF);
    map[2] = static_cast<std::uint8_t>(n >> 8);
    return map;
  };
  std::atomic<int> failed{0};
  std::atomic<int> torn{0};
  std::atomic<int> unreadable{0};
  auto run = [&](int writer) {
    for (int n = 0; n < SAVES; ++n) {
      const Bytes map = make(writer, n);
      std::string error;
      if (!Save("shared.cbm", map, error)) {
        ++failed;
        continue;
      }
      // Windows may refuse an open of a file for the moment another
      // thread renames over it: that is no torn file, so read again.
      Bytes file;
      std::uint64_t length = 0;
      FileReadStatus status = FileReadStatus::Unreadable;
      for (int attempt = 0; attempt < 100 && status != FileReadStatus::Ok; ++attempt) {
        status = ReadFileBytes("shared.cbm", 1 << 20, file, length);
      }
      if (status != FileReadStatus::Ok) {
        ++unreadable;
        continue;
      }
      const bool othersWhole = file.size() >= 3 && file[0] != writer &&
                               file == make(file[0], file[1] | file[2] << 8);
      if (file != map && !othersWhole) ++torn;
    }
  };
  std::thread a(run, 1);
  std::thread b(run, 2);
  a.join();
  b.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(unreadable.load(), 0) << "the file could not be read after a save";
  EXPECT_EQ(Entries(), std::vector<std::string>{"shared.cbm"});
}

}  // namespace
}  // namespace cme
