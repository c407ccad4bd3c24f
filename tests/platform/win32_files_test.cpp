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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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
  // A save killed half-way left its temporary file; the next save of the
  // same target removes it.
  WriteBytes("maps/.castle.cbm.cme-save", {0xEE});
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
      {"folder.cbm", FileReadStatus::Unreadable},
      {"NUL", FileReadStatus::Unreadable},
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

}  // namespace
}  // namespace cme
