#pragma once
// How the status panel takes the console of a Windows program, shared by the
// console writer and the terminal's set-up and restore. Windows only.
#include "platform/win32/win32_text.h"

namespace cme::win32 {

enum class ConsoleWay {
  // Not prepared (or restored again): the writer uses the console API at
  // the window's top-left cell as it stands.
  None,
  // The console's virtual-terminal mode: the panel is the same bytes a
  // Linux terminal gets, on an alternate screen of its own (ESC [?1049h),
  // which leaves the console's own screen and scrollback untouched.
  VirtualTerminal,
  // Where that mode is not offered: the console API, rows counted from the
  // top of the console window as it was when the program started; the cells
  // the panel covers are kept and put back at the end.
  InPlace,
};

// PrepareTerminal's work, with the virtual-terminal way allowed or not (the
// in-place way is then taken even where that mode is offered). Returns the
// way taken; None without a console.
ConsoleWay PrepareConsole(bool allowVirtualTerminal);

// The way taken by the latest PrepareConsole, None once restored.
ConsoleWay PreparedConsoleWay();

// The console cell that the panel's row 0, column 0 stands for when it is
// written with the console API: the window's top-left cell when the console
// was prepared (in place), else the window's top-left cell now.
COORD PanelOrigin(HANDLE console);

// In the virtual-terminal way, the alternate screen is entered (and the
// cursor hidden) just before the panel's first bytes, so that what the
// program says before its first panel line (why its window did not open,
// say) stays on the console's own screen. Does nothing otherwise or when
// entered already. False when the console refused the bytes.
bool EnterPanelScreen(HANDLE console);

}  // namespace cme::win32
