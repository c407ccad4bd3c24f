#include "platform/terminal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <vector>

#include "platform/vt_sequences.h"
#include "platform/win32/win32_console.h"

namespace cme {
namespace {

// Set once the console has been restored; cleared by PrepareTerminal.
std::atomic_flag restored = ATOMIC_FLAG_INIT;

// The console as the program found it, for the restore: written by
// PrepareConsole before `way` is set, read after it.
struct FoundConsole {
  DWORD mode = 0;
  WORD attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  COORD cursor{0, 0};
  CONSOLE_CURSOR_INFO cursorInfo{25, TRUE};
  // In place: the window's top-left cell, and the cells of the panel's rows
  // from there (whole rows of the screen buffer), `keptRows` of them.
  COORD origin{0, 0};
  SHORT width = 0;
  SHORT keptRows = 0;
  std::vector<CHAR_INFO> cells;
};
FoundConsole found;
std::atomic<win32::ConsoleWay> way{win32::ConsoleWay::None};
// Virtual-terminal way: the alternate screen is still to be entered, or has
// been.
std::atomic<bool> screenPending{false};
std::atomic<bool> screenEntered{false};

// In place: the screen buffer's whole row `row` rows below the origin, and
// where its kept cells are.
SMALL_RECT KeptRow(SHORT row) {
  const auto y = static_cast<SHORT>(found.origin.Y + row);
  return SMALL_RECT{0, y, static_cast<SHORT>(found.width - 1), y};
}
CHAR_INFO* KeptCells(SHORT row) {
  return found.cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(found.width);
}

// The end a console event asked for (a signal number as on Linux), 0 until
// one came; deferring is on once DeferTerminatingSignals was called.
std::atomic<int> requestedEnd{0};
std::atomic<bool> deferring{false};

// How a process ends when its console asked it to: the code Windows gives
// a program that Ctrl+C ended.
constexpr UINT CONSOLE_END_CODE = 0xC000013A;
// The system ends a process this long after a close, log-off or shutdown
// event reached it; the handler must finish before that.
constexpr DWORD CLOSE_TIME_LIMIT_MS = 5000;
constexpr DWORD CLOSE_MARGIN_MS = 500;

HANDLE Console() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) {
    return nullptr;
  }
  return output;
}

void ShowCursor(HANDLE console, bool visible) {
  CONSOLE_CURSOR_INFO cursor{};
  if (!::GetConsoleCursorInfo(console, &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  ::SetConsoleCursorInfo(console, &cursor);
}

// The signal that stands for a console event on Linux: Ctrl+C and
// Ctrl+Break are SIGINT, a closed console SIGHUP (1), log-off and shutdown
// SIGTERM.
int SignalFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return SIGINT;
    case CTRL_CLOSE_EVENT:
      return 1;
    default:
      return SIGTERM;
  }
}

[[noreturn]] void EndNow() {
  RestoreTerminal();
  ::ExitProcess(CONSOLE_END_CODE);
}

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!deferring.load()) EndNow();
  int none = 0;
  // Asked before and still running (a write that hangs, say): end now.
  if (!requestedEnd.compare_exchange_strong(none, SignalFor(event))) EndNow();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // After a close, log-off or shutdown the system ends the process as soon
  // as this returns: the frame loop is given the time the system allows to
  // end as Escape ends it (EndBySignal ends the process from there), and
  // the end is forced just before the limit.
  ::Sleep(CLOSE_TIME_LIMIT_MS - CLOSE_MARGIN_MS);
  EndNow();
}

// A crash: the console is restored, then the system's handling goes on.
LONG WINAPI OnFault(EXCEPTION_POINTERS*) {
  RestoreTerminal();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int signalNumber) {
  RestoreTerminal();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void PrepareTerminal() { win32::PrepareConsole(true); }

void RestoreTerminal() {
  if (restored.test_and_set()) return;
  const win32::ConsoleWay taken = way.exchange(win32::ConsoleWay::None);
  const HANDLE console = Console();
  if (console == nullptr || taken == win32::ConsoleWay::None) return;
  if (taken == win32::ConsoleWay::VirtualTerminal) {
    screenPending.store(false);
    if (screenEntered.exchange(false)) {
      // Plain colours, the cursor shown, and back to the console's own
      // screen, which brings back its lines and its cursor. (The cursor is
      // not placed by a call after it: a console that passes the sequences
      // on to a terminal, as Wine's does, would move the terminal's cursor
      // to where it counts the cell to be, not where the screen left it.)
      static constexpr char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
      DWORD written = 0;
      ::WriteConsoleA(console, LEAVE, sizeof LEAVE - 1, &written, nullptr);
    }
  } else {
    // The cells under the panel as they were, and the cursor where it was.
    for (SHORT row = 0; row < found.keptRows; ++row) {
      SMALL_RECT rect = KeptRow(row);
      ::WriteConsoleOutputW(console, KeptCells(row), COORD{found.width, 1}, COORD{0, 0}, &rect);
    }
    ::SetConsoleCursorPosition(console, found.cursor);
  }
  ::SetConsoleTextAttribute(console, found.attributes);
  ::SetConsoleCursorInfo(console, &found.cursorInfo);
  ::SetConsoleMode(console, found.mode);
}

namespace win32 {

ConsoleWay PrepareConsole(bool allowVirtualTerminal) {
  const HANDLE console = Console();
  if (console == nullptr) return ConsoleWay::None;
  // Prepared and not restored since: the console as found is kept.
  if (way.load() != ConsoleWay::None) return way.load();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleMode(console, &found.mode) || !::GetConsoleScreenBufferInfo(console, &info)) {
    return ConsoleWay::None;
  }
  found.attributes = info.wAttributes;
  found.cursor = info.dwCursorPosition;
  if (!::GetConsoleCursorInfo(console, &found.cursorInfo)) found.cursorInfo = {25, TRUE};
  found.keptRows = 0;
  restored.clear();

  DWORD mode = 0;
  if (allowVirtualTerminal &&
      ::SetConsoleMode(console, found.mode | ENABLE_PROCESSED_OUTPUT |
                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
      ::GetConsoleMode(console, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    screenEntered.store(false);
    screenPending.store(true);
    way.store(ConsoleWay::VirtualTerminal);
    return ConsoleWay::VirtualTerminal;
  }

  // In place: the panel's rows from the window's top, kept as they are.
  found.origin = COORD{info.srWindow.Left, info.srWindow.Top};
  found.width = info.dwSize.X;
  const int rows =
      std::max(0, std::min<int>(TERMINAL_PANEL_LAST_ROW, info.dwSize.Y - info.srWindow.Top));
  found.cells.assign(static_cast<std::size_t>(found.width) * static_cast<std::size_t>(rows),
                     CHAR_INFO{});
  SHORT kept = 0;
  for (; kept < rows; ++kept) {
    SMALL_RECT rect = KeptRow(kept);
    if (!::ReadConsoleOutputW(console, KeptCells(kept), COORD{found.width, 1}, COORD{0, 0}, &rect)) {
      break;
    }
  }
  found.keptRows = kept;
  ShowCursor(console, false);
  way.store(ConsoleWay::InPlace);
  return ConsoleWay::InPlace;
}

ConsoleWay PreparedConsoleWay() { return way.load(); }

COORD PanelOrigin(HANDLE console) {
  if (way.load() == ConsoleWay::InPlace) return found.origin;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(console, &info)) return COORD{0, 0};
  return COORD{info.srWindow.Left, info.srWindow.Top};
}

bool EnterPanelScreen(HANDLE console) {
  if (!screenPending.exchange(false)) return true;
  // The alternate screen, then the cursor hidden there, so that the live
  // rows rewritten every frame do not flicker.
  static constexpr char ENTER[] = "\x1b[?1049h\x1b[?25l";
  DWORD written = 0;
  const bool ok = ::WriteConsoleA(console, ENTER, sizeof ENTER - 1, &written, nullptr) != FALSE;
  screenEntered.store(true);
  return ok;
}

}  // namespace win32

void InstallTerminalSignalHandlers() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  ::SetUnhandledExceptionFilter(OnFault);
  std::signal(SIGABRT, OnAbort);
}

bool TerminalResumed() { return false; }  // a Windows console does not stop a program

void ErasePanelRows() {
  const HANDLE console = Console();
  if (console == nullptr) return;
  DWORD mode = 0;
  if (::GetConsoleMode(console, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    win32::EnterPanelScreen(console);
    char sequence[vt::ERASE_ROWS_SIZE];
    DWORD written = 0;
    ::WriteConsoleA(console, sequence,
                    static_cast<DWORD>(vt::EraseRowsSequence(TERMINAL_PANEL_LAST_ROW, sequence)),
                    &written, nullptr);
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X <= 0) return;
  // The panel's rows from the window's top, blank in the colour set now.
  const COORD origin = win32::PanelOrigin(console);
  for (SHORT row = 0; row < TERMINAL_PANEL_LAST_ROW; ++row) {
    const COORD start{0, static_cast<SHORT>(origin.Y + row)};
    if (start.Y >= info.dwSize.Y) break;
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(info.dwSize.X), start, &done);
    ::FillConsoleOutputAttribute(console, info.wAttributes, static_cast<DWORD>(info.dwSize.X), start,
                                 &done);
  }
}

void DeferTerminatingSignals() { deferring.store(true); }

int EndRequestedBySignal() { return requestedEnd.load(); }

void EndBySignal(int) { EndNow(); }

}  // namespace cme
