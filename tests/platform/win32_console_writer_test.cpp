// The status panel's writer over a Windows console: positions and the
// 4-bit colours go to the console as they are; an output that is no console
// gets nothing, and a process without standard output is told apart. The
// panel takes the console's window, not the top of its buffer, and the
// console is left as it was found.
//
// The cases that need a console skip where the process has none (Wine gives
// none to a program started without a terminal, as under ctest);
// e2e.windows runs them in a terminal.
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
#include <vector>

#include "platform/terminal.h"
#include "platform/win32/win32_console.h"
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

// The process's console for one test, with its mode, size and colours put
// back afterwards; the test skips where there is none.
class Win32Console : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    made_ = ::GetConsoleWindow() == nullptr && ::AllocConsole();
    console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode_) ||
        !::GetConsoleScreenBufferInfo(console, &info_)) {
      GTEST_SKIP() << "no console could be opened here (error " << ::GetLastError() << ")";
    }
    output_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, console);
    // Calls, not sequences, unless a test asks for them.
    ::SetConsoleMode(console, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  }
  void TearDown() override {
    if (console != INVALID_HANDLE_VALUE) {
      ::SetStdHandle(STD_OUTPUT_HANDLE, output_);
      ::SetConsoleMode(console, mode_);
      ::SetConsoleTextAttribute(console, info_.wAttributes);
      ::CloseHandle(console);
    }
    if (made_) ::FreeConsole();
    WorkingFolderTest::TearDown();
  }

  // A buffer of 300 rows whose first 200 hold a shell's lines ("line 1" ...),
  // in light grey: the window shows the last of them, the rest is
  // scrollback. Gives the buffer's state.
  CONSOLE_SCREEN_BUFFER_INFO FillWithScrollback() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    EXPECT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
    EXPECT_TRUE(::SetConsoleScreenBufferSize(console, COORD{info.dwSize.X, 300}));
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(info.dwSize.X) * 300,
                                  COORD{0, 0}, &done);
    ::FillConsoleOutputAttribute(console, 0x07, static_cast<DWORD>(info.dwSize.X) * 300,
                                 COORD{0, 0}, &done);
    ::SetConsoleCursorPosition(console, COORD{0, 0});
    ::SetConsoleTextAttribute(console, 0x07);
    for (int n = 1; n <= 200; ++n) {
      const std::string line = "line " + std::to_string(n) + "\n";
      DWORD written = 0;
      ::WriteConsoleA(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    EXPECT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
    return info;
  }

  // Every cell of the buffer: characters and attributes.
  struct Cells {
    std::wstring text;
    std::vector<WORD> attributes;
    bool operator==(const Cells&) const = default;
  };
  Cells AllCells() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(console, &info);
    const DWORD count = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    Cells cells{std::wstring(count, L' '), std::vector<WORD>(count)};
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(console, cells.text.data(), count, COORD{0, 0}, &got);
    ::ReadConsoleOutputAttribute(console, cells.attributes.data(), count, COORD{0, 0}, &got);
    return cells;
  }
  std::string TextAt(SHORT row, SHORT column, DWORD length) {
    std::string text(length, ' ');
    DWORD got = 0;
    ::ReadConsoleOutputCharacterA(console, text.data(), length, COORD{column, row}, &got);
    text.resize(got);
    return text;
  }
  WORD AttributeAt(SHORT row, SHORT column) {
    WORD attribute = 0;
    DWORD got = 0;
    ::ReadConsoleOutputAttribute(console, &attribute, 1, COORD{column, row}, &got);
    return attribute;
  }
  bool CursorVisible() {
    CONSOLE_CURSOR_INFO cursor{};
    ::GetConsoleCursorInfo(console, &cursor);
    return cursor.bVisible != FALSE;
  }

  // Whether the console itself reads virtual-terminal sequences (a cursor
  // position moves its cursor), tried on a screen buffer of its own that is
  // never shown.
  bool ConsoleReadsSequences() {
    const HANDLE scratch = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                       CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (scratch == INVALID_HANDLE_VALUE) return false;
    bool reads = false;
    DWORD written = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::SetConsoleMode(scratch, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
        ::WriteConsoleA(scratch, "\x1b[2;3H", 6, &written, nullptr) &&
        ::GetConsoleScreenBufferInfo(scratch, &info)) {
      reads = info.dwCursorPosition.X == info.srWindow.Left + 2 &&
              info.dwCursorPosition.Y == info.srWindow.Top + 1;
    }
    ::CloseHandle(scratch);
    return reads;
  }

  HANDLE console = INVALID_HANDLE_VALUE;

 private:
  bool made_ = false;
  DWORD mode_ = 0;
  CONSOLE_SCREEN_BUFFER_INFO info_{};
  HANDLE output_ = nullptr;
};

TEST_F(Win32Console, CellsGetTheTextAndTheAttributeCountedFromTheWindowsTopLeftCell) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
  const SHORT top = info.srWindow.Top, left = info.srWindow.Left;
  // Row 3, column 5 counted from 1; yellow on blue, and bits above the
  // colour byte do not reach the console.
  PrintAt(0x0E | 0x10 | 0x4000, 3, 5, "Hola");
  EXPECT_EQ(TextAt(top + 2, left + 4, 4), "Hola");
  for (SHORT c = 0; c < 4; ++c) EXPECT_EQ(AttributeAt(top + 2, left + 4 + c), 0x1E);
  // The line feed took the cursor to column 1 of the next row.
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
  EXPECT_EQ(info.dwCursorPosition.X, 0);
  EXPECT_EQ(info.dwCursorPosition.Y, top + 3);

  ConsoleWriter writer;
  writer.SetPosition(-1, 0);
  EXPECT_EQ(writer.status, 2);
  writer.SetPosition(0x8000, 0);  // negative as a 16-bit coordinate
  EXPECT_EQ(writer.status, 3);
}

// Where the console offers no virtual-terminal mode: the panel's rows are
// the window's top rows, whatever scrollback lies above them, and at the
// end the console holds exactly what it held, with its cursor, colours,
// cursor visibility and mode.
TEST_F(Win32Console, InPlaceThePanelTakesTheWindowsTopRowsAndTheEndGivesEverythingBack) {
  const CONSOLE_SCREEN_BUFFER_INFO before = FillWithScrollback();
  const SHORT top = before.srWindow.Top;
  ASSERT_GT(top, 100) << "the window shows the last lines, the first ones are scrollback";
  const Cells found = AllCells();
  DWORD foundMode = 0;
  ASSERT_TRUE(::GetConsoleMode(console, &foundMode));

  ASSERT_EQ(win32::PrepareConsole(false), win32::ConsoleWay::InPlace);
  EXPECT_FALSE(CursorVisible());
  PrintAt(10, 1, 1, "X:1");
  PrintBatch batch;
  PrintAt(batch, 11, 29, 1, "L: ALINEAR CAMARA AL GRID DEL CUBO");
  PrintAt(batch, 7, 6, 3, "Dimensiones: 15,15,15");
  FlushPrints(batch);
  EXPECT_EQ(TextAt(top, 0, 8), "X:1e " + std::to_string(top + 1).substr(0, 3))
      << "written over the shell's line, nothing erased beside the text";
  EXPECT_EQ(AttributeAt(top, 0), 10);
  EXPECT_EQ(TextAt(top + 28, 0, 34), "L: ALINEAR CAMARA AL GRID DEL CUBO");
  EXPECT_EQ(AttributeAt(top + 28, 0), 11);
  EXPECT_EQ(TextAt(top + 5, 2, 21), "Dimensiones: 15,15,15");
  // The scrollback above the window is untouched.
  const Cells during = AllCells();
  const std::size_t above =
      static_cast<std::size_t>(top) * static_cast<std::size_t>(before.dwSize.X);
  EXPECT_TRUE(during.text.compare(0, above, found.text, 0, above) == 0);

  RestoreTerminal();
  EXPECT_TRUE(AllCells() == found) << "every cell as it was";
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &after));
  EXPECT_EQ(after.dwCursorPosition.X, before.dwCursorPosition.X);
  EXPECT_EQ(after.dwCursorPosition.Y, before.dwCursorPosition.Y);
  EXPECT_EQ(after.wAttributes, before.wAttributes);
  EXPECT_TRUE(CursorVisible());
  DWORD mode = 0;
  ASSERT_TRUE(::GetConsoleMode(console, &mode));
  EXPECT_EQ(mode, foundMode);
  EXPECT_EQ(win32::PreparedConsoleWay(), win32::ConsoleWay::None);
}

// Where the console offers its virtual-terminal mode, the panel goes to a
// screen of its own: the console's own cells are never written, and the
// end gives back its mode and colours.
TEST_F(Win32Console, InVirtualTerminalModeTheConsolesOwnScreenIsNeverWritten) {
  const CONSOLE_SCREEN_BUFFER_INFO before = FillWithScrollback();
  const Cells found = AllCells();
  DWORD foundMode = 0;
  ASSERT_TRUE(::GetConsoleMode(console, &foundMode));
  if (win32::PrepareConsole(true) != win32::ConsoleWay::VirtualTerminal) {
    RestoreTerminal();
    GTEST_SKIP() << "this console offers no virtual-terminal mode";
  }
  DWORD mode = 0;
  ASSERT_TRUE(::GetConsoleMode(console, &mode));
  EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
  PrintAt(10, 1, 1, "X:1");
  PrintBatch batch;
  PrintAt(batch, 11, 29, 1, "L: ALINEAR CAMARA AL GRID DEL CUBO");
  FlushPrints(batch);
  RestoreTerminal();

  if (ConsoleReadsSequences()) {
    EXPECT_TRUE(AllCells() == found) << "the console's own screen as it was";
  } else {
    // Wine's console passes the sequences on to the terminal it runs in
    // without reading them, and notes their bytes in its own cells at the
    // cursor; what the terminal shows is checked by e2e.windows.
    RecordProperty("cells", "not compared: the console does not read the sequences itself");
  }
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(console, &after));
  EXPECT_EQ(after.wAttributes, before.wAttributes);
  ASSERT_TRUE(::GetConsoleMode(console, &mode));
  EXPECT_EQ(mode, foundMode);
}

// A batch looks the console up at its first line and sends its bytes at the
// flush to standard output as it stands then: a file put there in between
// receives none of them, and the console's own lines still arrive.
TEST_F(Win32Console, ABatchsBytesNeverReachAFilePutOnStandardOutputBeforeItsFlush) {
  if (win32::PrepareConsole(true) != win32::ConsoleWay::VirtualTerminal) {
    RestoreTerminal();
    GTEST_SKIP() << "this console offers no virtual-terminal mode";
  }
  PrintBatch batch;
  PrintAt(batch, 10, 1, 1, "X:1");
  EXPECT_GT(batch.size, 0u) << "a console in virtual-terminal mode takes the line into the batch";
  const HANDLE file = ::CreateFileW(L"panel.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardOutputAs output(file);
    PrintAt(batch, 10, 2, 1, "PAN:0");
    FlushPrints(batch);
    EXPECT_EQ(batch.size, 0u);
    // With the file in place from the start, no line goes into a batch.
    PrintAt(batch, 10, 3, 1, "TIL:0");
    EXPECT_EQ(batch.size, 0u);
  }
  ::CloseHandle(file);
  EXPECT_EQ(std::filesystem::file_size("panel.txt"), 0u);
  RestoreTerminal();
}

}  // namespace
}  // namespace cme
