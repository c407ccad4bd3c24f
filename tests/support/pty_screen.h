#pragma once
// Test support for terminal output: run code with standard output on a
// pseudo-terminal (or a file, a pipe, nothing), and replay what a terminal
// receives on a small screen model.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cme::test {

// Terminal colour numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white, 8 to 15 their bright forms; DEFAULT_COLOUR is
// the terminal's own colour (after a reset, or never set).
constexpr int DEFAULT_COLOUR = -1;
constexpr int BLACK = 0, BLUE = 4, WHITE = 7, BRIGHT = 8;
constexpr int BRIGHT_GREEN = 10, BRIGHT_YELLOW = 11, BRIGHT_CYAN = 14;

struct ScreenCell {
  char ch = ' ';
  int foreground = DEFAULT_COLOUR;
  int background = DEFAULT_COLOUR;
};

// A VT-style screen: printable characters, CR, LF (scrolling at the
// bottom), CUP, SGR colours, erase in display/line, cursor show/hide.
// Rows and columns count from 1. Any other control or sequence is kept in
// `unknown` so that a test can tell that it was not understood.
struct Screen {
  int rows = 40;
  int columns = 100;
  std::vector<ScreenCell> cells = std::vector<ScreenCell>(40 * 100);
  int cursorRow = 1;
  int cursorColumn = 1;
  bool pendingWrap = false;
  int foreground = DEFAULT_COLOUR;
  int background = DEFAULT_COLOUR;
  bool cursorVisible = true;
  std::vector<std::string> unknown;
};

Screen MakeScreen(int rows, int columns);
// Interprets the bytes as a terminal would, going on from the screen's state.
void Replay(Screen& screen, std::string_view bytes);
const ScreenCell& CellAt(const Screen& screen, int row, int column);
// The characters of a row, trailing blanks left off.
std::string RowText(const Screen& screen, int row);

// Runs the body with standard output on the slave side of a new
// pseudo-terminal (40 rows, 100 columns, the usual output processing, so "\n"
// arrives as CR LF) and returns every byte that reached the terminal. The
// body must not report test failures: they would go to the terminal too.
std::string CaptureTerminalOutput(const std::function<void()>& body);

// CaptureTerminalOutput replayed on a fresh 40 × 100 screen.
Screen ScreenAfter(const std::function<void()>& body);

// Runs the body with standard output on the descriptor (closed while it
// runs when fd is negative); the previous standard output comes back after.
void WithStdout(int fd, const std::function<void()>& body);

// A pseudo-terminal pair, both sides open; closes what is still open.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  // Reads from the master side until every slave descriptor is closed.
  std::string ReadUntilClosed();
};

}  // namespace cme::test
