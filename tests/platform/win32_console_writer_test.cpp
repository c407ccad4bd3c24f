// The status panel's writer over a Windows console: positions and the
// 4-bit colours go to the console as they are; an output that is no console
// gets nothing, and a process without standard output is told apart.
#include "platform/console_writer.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/working_folder.h"

namespace cme {
namespace {

// Puts a handle in place of standard output for one test.
class StandardOutputAs {
 public:
  explicit StandardOutputAs(HANDLE handle) : saved_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StandardOutputAs() { ::SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

using Win32ConsoleWriter = test::WorkingFolderTest;

TEST_F(Win32ConsoleWriter, WithoutStandardOutputNothingIsWritten) {
  StandardOutputAs none(nullptr);
  ConsoleWriter writer;
  writer.output = 5;
  EXPECT_EQ(writer.Attach(), ConsoleWriter::NO_CONSOLE);
  EXPECT_EQ(writer.status, 1);
  EXPECT_EQ(writer.output, 5);  // left as it was
  writer.Write("text");
  EXPECT_EQ(writer.status, 1);
  PrintAt(14, 2, 3, "text");  // does nothing, and nothing fails
}

TEST_F(Win32ConsoleWriter, AFileOnStandardOutputReceivesNothing) {
  const HANDLE file = ::CreateFileW(L"panel.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardOutputAs output(file);
    ConsoleWriter writer;
    EXPECT_EQ(writer.Attach(), 1);
    EXPECT_EQ(writer.status, 0);
    const struct {
      const char* step;
      std::int64_t status;
    } steps[] = {{"write", 2}, {"position", 3}, {"attribute", 2}};
    for (const auto& s : steps) {
      SCOPED_TRACE(s.step);
      const std::string step = s.step;
      if (step == "write") writer.Write("text");
      if (step == "position") writer.SetPosition(1, 1);
      if (step == "attribute") writer.SetAttribute(0, 14);
      EXPECT_EQ(writer.status, s.status);
    }
    PrintAt(14, 2, 3, "text");
  }
  ::CloseHandle(file);
  EXPECT_EQ(std::filesystem::file_size("panel.txt"), 0u);
}

TEST_F(Win32ConsoleWriter, ConsoleCellsGetTheTextAndTheAttribute) {
  const bool made = ::GetConsoleWindow() == nullptr && ::AllocConsole();
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) {
    if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
    if (made) ::FreeConsole();
    GTEST_SKIP() << "no console could be opened here (error " << ::GetLastError() << ")";
  }
  {
    StandardOutputAs output(console);
    // Row 3, column 5 counted from 1; yellow on blue, and bits above the
    // colour byte do not reach the console.
    PrintAt(0x0E | 0x10 | 0x4000, 3, 5, "Hola");
    char text[4] = {};
    WORD attributes[4] = {};
    DWORD got = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterA(console, text, 4, COORD{4, 2}, &got));
    EXPECT_EQ(std::string(text, got), "Hola");
    ASSERT_TRUE(::ReadConsoleOutputAttribute(console, attributes, 4, COORD{4, 2}, &got));
    ASSERT_EQ(got, 4u);
    for (WORD attribute : attributes) EXPECT_EQ(attribute, 0x1E);
    // The line feed took the cursor to column 1 of the next row.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
    EXPECT_EQ(info.dwCursorPosition.X, 0);
    EXPECT_EQ(info.dwCursorPosition.Y, 3);

    ConsoleWriter writer;
    writer.SetPosition(-1, 0);
    EXPECT_EQ(writer.status, 2);
    writer.SetPosition(0x8000, 0);  // negative as a 16-bit coordinate
    EXPECT_EQ(writer.status, 3);
  }
  ::CloseHandle(console);
  if (made) ::FreeConsole();
}

}  // namespace
}  // namespace cme
