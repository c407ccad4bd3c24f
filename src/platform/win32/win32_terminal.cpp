#include "platform/terminal.h"

#include <atomic>
#include <csignal>

#include "platform/win32/win32_text.h"

namespace cme {
namespace {

// Set once the console has been restored; cleared by PrepareTerminal.
std::atomic_flag restored = ATOMIC_FLAG_INIT;
// The console's colours before the panel's first write, for the restore.
std::atomic<WORD> plainAttributes{FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE};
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

void PrepareTerminal() {
  const HANDLE console = Console();
  if (console == nullptr) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (restored.test() || !::GetConsoleScreenBufferInfo(console, &info)) {
    // Restored before, or no colours to read: keep the ones seen first.
  } else {
    plainAttributes.store(info.wAttributes);
  }
  restored.clear();
  ShowCursor(console, false);
}

void RestoreTerminal() {
  if (restored.test_and_set()) return;
  const HANDLE console = Console();
  if (console == nullptr) return;
  // Plain colours, cursor shown, column 1 of the row below the panel.
  ::SetConsoleTextAttribute(console, plainAttributes.load());
  ShowCursor(console, true);
  ::SetConsoleCursorPosition(console, COORD{0, static_cast<SHORT>(TERMINAL_PANEL_LAST_ROW)});
}

void InstallTerminalSignalHandlers() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  ::SetUnhandledExceptionFilter(OnFault);
  std::signal(SIGABRT, OnAbort);
}

bool TerminalResumed() { return false; }  // a Windows console does not stop a program

void ErasePanelRows() {
  const HANDLE console = Console();
  if (console == nullptr) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X <= 0) return;
  // The panel's rows, blank in the colour set now.
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * TERMINAL_PANEL_LAST_ROW;
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, 0}, &done);
  ::FillConsoleOutputAttribute(console, info.wAttributes, cells, COORD{0, 0}, &done);
}

void DeferTerminatingSignals() { deferring.store(true); }

int EndRequestedBySignal() { return requestedEnd.load(); }

void EndBySignal(int) { EndNow(); }

}  // namespace cme
