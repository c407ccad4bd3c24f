/*
 * Runs the console writer, the print functions and the terminal set-up against a pseudo-terminal,
 * replays the bytes they send into a Screen, and checks cells, colours and cursor. A ConsoleWriter
 * reports each operation through its status field, which the next operation overwrites, so the
 * tests copy it between calls. Output to a file, a pipe or a missing standard output is checked to
 * leave nothing behind. The signal tests end a process, so they run in a forked child; the parent
 * judges its wait status and the bytes it sent.
 */
#include "platform/console_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "support/pty_screen.h"

namespace cme {
namespace {

using test::BLACK;
using test::BLUE;
using test::BRIGHT;
using test::BRIGHT_CYAN;
using test::BRIGHT_GREEN;
using test::BRIGHT_YELLOW;
using test::CellAt;
using test::DEFAULT_COLOUR;
using test::RowText;
using test::Screen;
using test::ScreenAfter;
using test::WHITE;

// Both column bounds are included and count from 1. The trace names the failing cell, since the
// expectations themselves show just colour numbers.
void ExpectColours(const Screen& screen, int row, int fromColumn, int toColumn, int foreground,
                   int background) {
  for (int c = fromColumn; c <= toColumn; ++c) {
    SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(c));
    EXPECT_EQ(CellAt(screen, row, c).foreground, foreground);
    EXPECT_EQ(CellAt(screen, row, c).background, background);
  }
}

TEST(PrintAt, PutsTheTextAtItsCellInItsColourAndEndsAtColumnOneOfTheNextRow) {
  const Screen screen = ScreenAfter([] { PrintAt(10, 1, 1, "abc"); });
  EXPECT_EQ(RowText(screen, 1), "abc");
  ExpectColours(screen, 1, 1, 3, BRIGHT_GREEN, BLACK);
  EXPECT_EQ(CellAt(screen, 1, 4).foreground, DEFAULT_COLOUR) << "nothing beyond the text";
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 1);
  // The message after << is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
}

TEST(PrintAt, AddressesRowsAndColumnsFromTheScreensTopLeftCell) {
  const Screen screen = ScreenAfter([] {
    PrintAt(7, 29, 1, "L");
    PrintAt(7, 5, 45, "FPS:1");
  });
  EXPECT_EQ(RowText(screen, 29), "L");
  // Column 45 counts from 1, so 44 blank cells stand before the text.
  EXPECT_EQ(RowText(screen, 5), std::string(44, ' ') + "FPS:1");
  // The last write decides the cursor: it ended on row 5, so the cursor is on row 6 although row
  // 29 was written earlier.
  EXPECT_EQ(screen.cursorRow, 6);
  EXPECT_EQ(screen.cursorColumn, 1);
}

// Text already on the screen stays wherever a write does not cover it.
TEST(PrintAt, ErasesNothingBesideTheText) {
  const Screen screen = ScreenAfter([] {
    PrintAt(7, 3, 1, "0123456789");
    PrintAt(10, 3, 3, "ab");
  });
  // The ten digits fill columns 1 to 10; "ab" at column 3 covers the digits 2 and 3 and nothing
  // else.
  EXPECT_EQ(RowText(screen, 3), "01ab456789");
  ExpectColours(screen, 3, 1, 2, WHITE, BLACK);
  ExpectColours(screen, 3, 3, 4, BRIGHT_GREEN, BLACK);
  ExpectColours(screen, 3, 5, 10, WHITE, BLACK);
}

// A refused position leaves the cursor where the last write left it; the
// text still goes there, in the new colour.
TEST(PrintAt, WritesWhereTheCursorStoodWhenThePositionIsRefused) {
  struct Case {
    std::int64_t row, column;
  };
  // PrintAt counts from 1, so row 0 stands for position -1. Column 40000 becomes 39999, which is
  // -25537 as a signed 16-bit number. The smallest 64-bit row is the one from which 1 cannot be
  // subtracted without overflow.
  const Case cases[] = {
      {0, 5},
      {7, 0},
      {-3, -3},
      {std::numeric_limits<std::int64_t>::min(), 1},
      {32769, 1},  // 32768 in 16 bits: negative
      {1, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    const Screen screen = ScreenAfter([&] {
      PrintAt(7, 3, 1, "first");
      PrintAt(10, c.row, c.column, "abc");
    });
    // "first" on row 3 leaves the cursor at row 4, column 1. The refused text therefore lands on
    // row 4 and moves the cursor on to row 5.
    EXPECT_EQ(RowText(screen, 3), "first");
    EXPECT_EQ(RowText(screen, 4), "abc");
    ExpectColours(screen, 4, 1, 3, BRIGHT_GREEN, BLACK);
    EXPECT_EQ(screen.cursorRow, 5);
  }
}

// A batch holds its lines until it is flushed and then sends exactly the
// bytes the lines would have sent one by one, refused positions and lines
// beyond the batch's room included; without a terminal it sends nothing.
TEST(PrintAt, ABatchSendsTheSameBytesAsItsLinesOneByOne) {
  struct Line {
    std::int64_t colour, row, column;
    std::string text;
  };
  // These six cover ordinary lines, a refused row, a colour with a background, a row that turns
  // negative in 16 bits, and an empty text.
  std::vector<Line> lines = {
      {10, 1, 1, "X:750"}, {10, 1, 15, "Y:1.5e+07"}, {7, 0, 5, "refused"},
      {0x1F, 32769, 1, "wrapped row"}, {11, 29, 70, ""}, {10, 5, 1, "MOUSE:511 383"},
  };
  // Enough further lines to fill the batch several times over, and one
  // line longer than a whole batch.
  for (int n = 0; n < 120; ++n) {
    // Colour, row, column and letter run through cycles of different lengths, so that a lost or
    // reordered line changes the bytes. For n = 27 the line has colour 11, row 13, column 28 and
    // forty times 'b'.
    lines.push_back({n % 16, 6 + n % 20, 1 + n, std::string(40, static_cast<char>('a' + n % 26))});
  }
  lines.push_back({12, 30, 1, std::string(3000, 'z')});
  // The first round takes just the six short lines, the second all 127.
  for (const std::size_t count : {std::size_t{6}, lines.size()}) {
    SCOPED_TRACE(count);
    const std::string oneByOne = test::CaptureTerminalOutput([&] {
      for (std::size_t n = 0; n < count; ++n) {
        PrintAt(lines[n].colour, lines[n].row, lines[n].column, lines[n].text);
      }
    });
    const std::string batched = test::CaptureTerminalOutput([&] {
      PrintBatch batch;
      for (std::size_t n = 0; n < count; ++n) {
        PrintAt(batch, lines[n].colour, lines[n].row, lines[n].column, lines[n].text);
      }
      FlushPrints(batch);
    });
    EXPECT_EQ(batched, oneByOne);
  }
  // The batch is destroyed inside the captured call, so this also shows that its end of life does
  // not flush it.
  const std::string held = test::CaptureTerminalOutput([&] {
    PrintBatch batch;
    PrintAt(batch, 10, 1, 1, "held");
  });
  EXPECT_EQ(held, "") << "nothing is sent before the flush";

  // mkstemp writes the chosen name into this array, so it has to be writable. The name is unlinked
  // at once; the open descriptor keeps the file until it is closed, even if a check fails.
  char path[] = "/tmp/cme-console-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  test::WithStdout(file, [] {
    PrintBatch batch;
    PrintAt(batch, 10, 1, 1, "panel");
    FlushPrints(batch);
  });
  // The offset of the file's end is its size.
  EXPECT_EQ(::lseek(file, 0, SEEK_END), 0) << "nothing lands in a file";
  ::close(file);
}

TEST(ConsoleWriter, SetPositionStatusTellsWhyTheCursorDidNotMove) {
  struct Case {
    std::int64_t row, column, status;
  };
  // Positions count from 0 here. A negative value gives 2. Otherwise the low 16 bits are taken as
  // a signed number: 32768 becomes -32768 and 65535 becomes -1, both giving 3, while 65538 becomes
  // 2 and is accepted.
  const Case cases[] = {
      {0, 0, 0},     {9, 44, 0},     {-1, 4, 2}, {4, -1, 2},
      {32768, 0, 3}, {0, 65535, 3},  {65536 + 2, 0, 0},  // low 16 bits: row 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    ConsoleWriter writer;
    // No case expects -1, so a status that was not copied cannot pass for a result.
    std::int64_t status = -1;
    test::CaptureTerminalOutput([&] {
      writer.SetPosition(c.row, c.column);
      status = writer.status;
    });
    EXPECT_EQ(status, c.status);
  }
  ConsoleWriter writer;
  const Screen wrapped = ScreenAfter([&] {
    writer.SetPosition(65536 + 2, 3);
    writer.Write("w");
  });
  // Row 2 and column 3 counted from 0 are row 3 and column 4 on the Screen, which counts from 1.
  EXPECT_EQ(CellAt(wrapped, 3, 4).ch, 'w');
}

// Attribute bits: 1 blue, 2 green, 4 red, 8 intensity; background in bits 4-7.
TEST(ConsoleWriter, SetAttributeShowsTheSixteenColoursOnTheTerminal) {
  struct Case {
    std::int64_t background, foreground;
    int terminalForeground, terminalBackground;
  };
  // The terminal numbers red 1 and blue 4, the reverse of the attribute bits, so red and blue
  // trade places: attribute 12 (8 + 4) is BRIGHT + 1. Background and foreground are passed apart
  // and combined: 16 and 14 give bright yellow on blue.
  const Case cases[] = {
      {0, 11, BRIGHT_CYAN, BLACK},
      {16, 14, BRIGHT_YELLOW, BLUE},
      {0, 10, BRIGHT_GREEN, BLACK},
      {0, 7, WHITE, BLACK},
      {0, 0, BLACK, BLACK},
      {0, 1, BLUE, BLACK},
      {0, 2, 2, BLACK},
      {0, 3, 6, BLACK},  // blue + green: cyan
      {0, 4, 1, BLACK},  // red
      {0, 5, 5, BLACK},  // red + blue: magenta
      {0, 6, 3, BLACK},  // red + green: yellow
      {0, 8, BRIGHT + BLACK, BLACK},
      {0, 9, BRIGHT + BLUE, BLACK},
      {0, 12, BRIGHT + 1, BLACK},
      {0, 15, BRIGHT + WHITE, BLACK},
      {0x70, 0, BLACK, WHITE},
      {0xC0, 7, WHITE, BRIGHT + 1},
      {0xF0, 0xF, BRIGHT + WHITE, BRIGHT + WHITE},
      {0, 0x10000 | 10, BRIGHT_GREEN, BLACK},  // only the low 16 bits count
      {0, 0x4000 | 12, BRIGHT + 1, BLACK},     // bits 8-15 carry no colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("background " + std::to_string(c.background) + " foreground " +
                 std::to_string(c.foreground));
    ConsoleWriter writer;
    std::int64_t status = -1;
    const Screen screen = ScreenAfter([&] {
      writer.SetAttribute(c.background, c.foreground);
      // Copied before Write, which sets the status anew.
      status = writer.status;
      writer.Write("x");
    });
    EXPECT_EQ(status, 0);
    ExpectColours(screen, 1, 1, 1, c.terminalForeground, c.terminalBackground);
    EXPECT_TRUE(screen.unknown.empty());
  }
}

// Reads whatever the descriptor holds from its start.
std::string Contents(int fd) {
  std::string text;
  char buffer[256];
  ::lseek(fd, 0, SEEK_SET);
  // The loop ends at end of file (0) or on an error (-1). An empty non-blocking pipe gives the
  // latter; the seek before it has no effect on a pipe.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

struct Statuses {
  int attached = 0;
  std::int64_t attach = -1, position = -1, attribute = -1, write = -1;
};

// Calls every operation in turn and copies the status after each, before the next replaces it.
// PrintAt has no status to give; its effect shows in what reached standard output.
Statuses RunEveryOperation(ConsoleWriter& writer) {
  Statuses s;
  s.attached = writer.Attach();
  s.attach = writer.status;
  writer.SetPosition(2, 2);
  s.position = writer.status;
  writer.SetAttribute(16, 14);
  s.attribute = writer.status;
  writer.Write("text");
  s.write = writer.status;
  PrintAt(10, 1, 1, "panel");
  return s;
}

// Standard output that is no terminal is a handle that every operation
// refuses; nothing of the panel lands in the file or the pipe.
TEST(ConsoleWriter, WithStandardOutputOnAFileOrPipeNothingIsWritten) {
  char path[] = "/tmp/cme-console-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  // The write end stays open while the pipe is read, so a blocking read of the empty pipe would
  // wait for good; the read end is therefore made non-blocking.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);

  for (const int target : {file, pipeEnds[1]}) {
    SCOPED_TRACE(target == file ? "file" : "pipe");
    ConsoleWriter writer;
    Statuses s;
    test::WithStdout(target, [&] { s = RunEveryOperation(writer); });
    // Attach succeeds even on a file or pipe, because a handle exists; it is the later operations
    // that are refused. Position (2, 2) is valid in itself, so its 3 comes from the handle.
    EXPECT_EQ(s.attached, STDOUT_FILENO);
    EXPECT_EQ(s.attach, 0);
    EXPECT_EQ(s.position, 3);
    EXPECT_EQ(s.attribute, 2);
    EXPECT_EQ(s.write, 2);
  }
  EXPECT_EQ(Contents(file), "");
  EXPECT_EQ(Contents(pipeEnds[0]), "");
  ::close(file);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

TEST(ConsoleWriter, WithoutStandardOutputEveryOperationReportsNoConsole) {
  ConsoleWriter writer;
  // An arbitrary value that Attach would replace if it succeeded.
  writer.output = 42;
  Statuses s;
  test::WithStdout(-1, [&] { s = RunEveryOperation(writer); });
  EXPECT_EQ(s.attached, ConsoleWriter::NO_CONSOLE);
  EXPECT_EQ(s.attach, 1);
  EXPECT_EQ(s.position, 1);
  EXPECT_EQ(s.attribute, 1);
  EXPECT_EQ(s.write, 1);
  EXPECT_EQ(writer.output, 42) << "a failed Attach keeps the handle it had";
}

// Each operation looks at standard output afresh: the same writer follows it
// from a terminal to a file.
TEST(ConsoleWriter, FollowsStandardOutputFromOneOperationToTheNext) {
  ConsoleWriter writer;
  std::int64_t onTerminal = -1, onFile = -1;
  const Screen screen = ScreenAfter([&] {
    writer.Write("seen");
    onTerminal = writer.status;
  });
  char path[] = "/tmp/cme-console-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  test::WithStdout(file, [&] {
    writer.Write("unseen");
    onFile = writer.status;
  });
  EXPECT_EQ(onTerminal, 0);
  EXPECT_EQ(RowText(screen, 1), "seen");
  EXPECT_EQ(onFile, 2);
  EXPECT_EQ(Contents(file), "");
  ::close(file);
}

// --- The terminal at start and at exit -------------------------------------

void ExpectLeftUsable(const Screen& screen) {
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.cursorRow, TERMINAL_PANEL_LAST_ROW + 1);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(screen.foreground, DEFAULT_COLOUR);
  EXPECT_EQ(screen.background, DEFAULT_COLOUR);
  EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
}

TEST(Terminal, PrepareHidesTheCursorAndRestoreLeavesItUsableBelowThePanelOnce) {
  Screen screen = ScreenAfter([] {
    PrepareTerminal();
    PrintAt(11, 3, 1, "help");
  });
  EXPECT_FALSE(screen.cursorVisible);

  // Replayed onto the same Screen, so that the restore acts on the prepared state and the panel's
  // text can be seen to survive it.
  Replay(screen, test::CaptureTerminalOutput([] { RestoreTerminal(); }));
  ExpectLeftUsable(screen);
  EXPECT_EQ(RowText(screen, 3), "help");

  EXPECT_EQ(test::CaptureTerminalOutput([] { RestoreTerminal(); }), "")
      << "a second restore does nothing";
  // After a restore, a new prepare makes the next restore work again.
  const Screen again = ScreenAfter([] {
    PrepareTerminal();
    RestoreTerminal();
  });
  ExpectLeftUsable(again);
}

TEST(Terminal, PrepareAndRestoreWriteNothingIntoAFile) {
  char path[] = "/tmp/cme-terminal-XXXXXX";
  const int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  test::WithStdout(file, [] {
    PrepareTerminal();
    RestoreTerminal();
  });
  EXPECT_EQ(Contents(file), "");
  ::close(file);
}

// Runs the body in a child whose standard output is a new terminal; gives
// the child's wait status and what reached its terminal.
std::string RunInChild(void (*body)(), int& waitStatus) {
  test::Pty pty;
  // Without a terminal no child is started and waitStatus keeps the caller's value.
  if (pty.slave < 0) return {};
  // fork copies unwritten stdio buffers; emptying them first keeps the child from sending the same
  // text again.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pty.slave, STDOUT_FILENO);
    ::close(pty.slave);
    ::close(pty.master);
    // SIGQUIT's default action may write a core file, which the tests do not want.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The body is expected to end the process itself; exit code 99 means that it returned.
    body();
    ::_exit(99);
  }
  ::close(pty.slave);
  // The parent's copy had to be closed, or the terminal would stay open after the child's end and
  // the read below would not finish. The -1 marks the descriptor as gone.
  pty.slave = -1;
  // Read before waiting: a child whose output filled the terminal's buffer would block, and a
  // parent already in waitpid would wait with it.
  const std::string bytes = pty.ReadUntilClosed();
  ::waitpid(child, &waitStatus, 0);
  return bytes;
}

// RunInChild takes a plain function pointer, which cannot capture, so the signal is passed in a
// global. It must be set before the fork, which gives the child its copy.
int signalToRaise = 0;

void LiveFrameThenSignal() {
  PrepareTerminal();
  InstallTerminalSignalHandlers();
  PrintAt(10, 1, 1, "X:100");
  ::raise(signalToRaise);
}

TEST(Terminal, ATerminatingSignalRestoresTheTerminalAndStillEndsTheProgram) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    signalToRaise = sig;
    int waitStatus = 0;
    Screen screen = test::MakeScreen(40, 100);
    Replay(screen, RunInChild(LiveFrameThenSignal, waitStatus));
    // WTERMSIG has a meaning only for a child ended by a signal, so this must hold first. A
    // handler that restored the terminal and then exited normally would fail here.
    ASSERT_TRUE(WIFSIGNALED(waitStatus)) << "wait status " << waitStatus;
    EXPECT_EQ(WTERMSIG(waitStatus), sig);
    EXPECT_EQ(RowText(screen, 1), "X:100");
    ExpectLeftUsable(screen);
  }
}

// Whether the child ends itself through EndBySignal after the first
// deferred signal (true) or by a second signal (false).
bool endThroughEndBySignal = false;

// The first raise must return, with its number noted. Exit code 3 means the request was not noted,
// 4 that the second signal did not end the process; either fails the caller's WIFSIGNALED check.
void DeferredSignalThenTheEnd() {
  PrepareTerminal();
  InstallTerminalSignalHandlers();
  DeferTerminatingSignals();
  PrintAt(10, 1, 1, "X:100");
  ::raise(signalToRaise);
  // Still running, with the request noted.
  if (EndRequestedBySignal() != signalToRaise) ::_exit(3);
  PrintAt(10, 2, 1, "still running");
  if (endThroughEndBySignal) EndBySignal(signalToRaise);
  ::raise(signalToRaise);
  ::_exit(4);
}

TEST(Terminal, DeferredSignalsAskTheProgramToEndAndStillEndItAsTheSignalAsks) {
  for (const bool throughEndBySignal : {true, false}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(::testing::Message() << strsignal(sig) << (throughEndBySignal ? ", EndBySignal" : ", again"));
      signalToRaise = sig;
      endThroughEndBySignal = throughEndBySignal;
      int waitStatus = 0;
      Screen screen = test::MakeScreen(40, 100);
      Replay(screen, RunInChild(DeferredSignalThenTheEnd, waitStatus));
      ASSERT_TRUE(WIFSIGNALED(waitStatus)) << "wait status " << waitStatus;
      EXPECT_EQ(WTERMSIG(waitStatus), sig);
      // This text is printed after the first signal, so its presence proves that the program ran
      // on.
      EXPECT_EQ(RowText(screen, 2), "still running");
      ExpectLeftUsable(screen);
    }
  }
}

// SIGHUP is set to be ignored before the handlers are installed, as a program started through
// nohup finds it. Reaching exit code 7 shows that the installation left that alone; otherwise the
// raise would have ended the child.
void IgnoredHangUp() {
  ::signal(SIGHUP, SIG_IGN);
  InstallTerminalSignalHandlers();
  ::raise(SIGHUP);
  ::_exit(7);
}

TEST(Terminal, ASignalIgnoredAtStartStaysIgnored) {
  int waitStatus = 0;
  RunInChild(IgnoredHangUp, waitStatus);
  ASSERT_TRUE(WIFEXITED(waitStatus)) << "wait status " << waitStatus;
  EXPECT_EQ(WEXITSTATUS(waitStatus), 7);
}

}  // namespace
}  // namespace cme
