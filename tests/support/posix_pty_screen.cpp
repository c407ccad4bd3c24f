/*
 * Captures what a piece of code prints to a terminal and replays it on a grid of cells, so that
 * tests can check the picture instead of raw bytes. ScreenAfter runs the body with standard output
 * on a pseudo-terminal while a second thread drains the other side up to an end marker. Replay
 * then takes the bytes in order through Put, LineFeed and ControlSequence, which share the cursor,
 * current colours and pending wrap held in Screen. Input they do not interpret ends up in
 * `unknown`.
 */
#include "support/pty_screen.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace cme::test {
namespace {

// Rows lie one after another: row 2, column 3 of a 100-column screen is index 102. There is no
// range check here, so callers must keep the position on the screen.
ScreenCell& Cell(Screen& s, int row, int column) {
  return s.cells[static_cast<std::size_t>((row - 1) * s.columns + (column - 1))];
}

// Both ends are included, in reading order: from (2, 5) to (3, 1) on 100 columns clears row 2 from
// column 5 on, and one cell of row 3. Blanks take the current background colour.
void Erase(Screen& s, int fromRow, int fromColumn, int toRow, int toColumn) {
  for (int r = fromRow; r <= toRow; ++r) {
    const int first = r == fromRow ? fromColumn : 1;
    const int last = r == toRow ? toColumn : s.columns;
    for (int c = first; c <= last; ++c) Cell(s, r, c) = ScreenCell{' ', DEFAULT_COLOUR, s.background};
  }
}

// The column stays as it is; returning to column 1 is the work of CR or of the wrap in Put.
void LineFeed(Screen& s) {
  s.pendingWrap = false;
  if (s.cursorRow < s.rows) {
    ++s.cursorRow;
    return;
  }
  // On the last row the content moves up by one row and the top row is lost. The new bottom row
  // gets default colours, whatever background is set.
  std::move(s.cells.begin() + s.columns, s.cells.end(), s.cells.begin());
  std::fill(s.cells.end() - s.columns, s.cells.end(), ScreenCell{});
}

// Filling the last column only notes a wrap, and the next printable character carries it out. So
// 100 characters followed by CR LF go down one row, not two.
void Put(Screen& s, char ch) {
  if (s.pendingWrap) {
    s.cursorColumn = 1;
    LineFeed(s);
  }
  Cell(s, s.cursorRow, s.cursorColumn) = ScreenCell{ch, s.foreground, s.background};
  if (s.cursorColumn < s.columns) {
    ++s.cursorColumn;
  } else {
    s.pendingWrap = true;
  }
}

// Codes apply from left to right: 0;97;44 gives foreground 15 on background 4. An unlisted code
// stops the walk with false, but the codes before it stay in force.
bool SelectGraphics(Screen& s, const std::vector<int>& params) {
  if (params.empty()) {
    s.foreground = s.background = DEFAULT_COLOUR;
    return true;
  }
  for (int p : params) {
    if (p == 0) {
      s.foreground = s.background = DEFAULT_COLOUR;
    } else if (p >= 30 && p <= 37) {
      s.foreground = p - 30;
    } else if (p >= 90 && p <= 97) {
      s.foreground = p - 90 + BRIGHT;
    } else if (p == 39) {
      s.foreground = DEFAULT_COLOUR;
    } else if (p >= 40 && p <= 47) {
      s.background = p - 40;
    } else if (p >= 100 && p <= 107) {
      s.background = p - 100 + BRIGHT;
    } else if (p == 49) {
      s.background = DEFAULT_COLOUR;
    } else {
      return false;
    }
  }
  return true;
}

// A control sequence ESC [ (private marker) params final.
bool ControlSequence(Screen& s, bool isPrivate, const std::vector<int>& params, char final) {
  // A parameter that is absent or 0 takes the default, so a bare ESC [ H goes to row 1, column 1.
  auto param = [&](std::size_t i, int otherwise) {
    return i < params.size() && params[i] > 0 ? params[i] : otherwise;
  };
  if (isPrivate) {
    if (params.size() == 1 && params[0] == 25 && (final == 'h' || final == 'l')) {
      s.cursorVisible = final == 'h';
      return true;
    }
    return false;
  }
  switch (final) {
    case 'H':
    case 'f':
      // Positions past the edge are clamped, which keeps Cell within the grid: row 99 of 40
      // becomes row 40.
      s.cursorRow = std::min(param(0, 1), s.rows);
      s.cursorColumn = std::min(param(1, 1), s.columns);
      s.pendingWrap = false;
      return params.size() <= 2;
    case 'm':
      return SelectGraphics(s, params);
    case 'J': {
      const int mode = params.empty() ? 0 : params[0];
      if (mode == 0) Erase(s, s.cursorRow, s.cursorColumn, s.rows, s.columns);
      if (mode == 1) Erase(s, 1, 1, s.cursorRow, s.cursorColumn);
      // Modes 2 and 3 do the same, as the model has no scrollback. The cursor does not move.
      if (mode == 2 || mode == 3) Erase(s, 1, 1, s.rows, s.columns);
      return mode <= 3;
    }
    case 'K': {
      const int mode = params.empty() ? 0 : params[0];
      if (mode == 0) Erase(s, s.cursorRow, s.cursorColumn, s.cursorRow, s.columns);
      if (mode == 1) Erase(s, s.cursorRow, 1, s.cursorRow, s.cursorColumn);
      if (mode == 2) Erase(s, s.cursorRow, 1, s.cursorRow, s.columns);
      return mode <= 2;
    }
    default:
      return false;
  }
}

}  // namespace

Screen MakeScreen(int rows, int columns) {
  Screen s;
  s.rows = rows;
  s.columns = columns;
  s.cells.assign(static_cast<std::size_t>(rows * columns), ScreenCell{});
  return s;
}

// No parser state outlives a call, so an escape sequence must lie whole within `bytes`.
void Replay(Screen& s, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char ch = bytes[i];
    if (ch == '\r') {
      s.cursorColumn = 1;
      s.pendingWrap = false;
      ++i;
    } else if (ch == '\n') {
      LineFeed(s);
      ++i;
    } else if (ch == '\x1b') {
      const std::size_t start = i;
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        // Only ESC and the byte after it are recorded; what follows is read as ordinary input.
        s.unknown.emplace_back(bytes.substr(start, std::min<std::size_t>(2, bytes.size() - start)));
        i += 2;
        continue;
      }
      i += 2;
      const bool isPrivate = i < bytes.size() && bytes[i] == '?';
      if (isPrivate) ++i;
      std::vector<int> params;
      bool inNumber = false;
      int value = 0;
      while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
        if (bytes[i] == ';') {
          // An empty field counts as 0: ESC [ ;5H gives {0, 5}, hence row 1, column 5.
          params.push_back(inNumber ? value : 0);
          value = 0;
          inNumber = false;
        } else {
          // The cap keeps a long run of digits from overflowing int.
          value = std::min(value * 10 + (bytes[i] - '0'), 100000);
          inNumber = true;
        }
        ++i;
      }
      // After a semicolon the last field is added even when empty, while a sequence without any
      // parameters leaves the list empty.
      if (inNumber || (!params.empty())) params.push_back(value);
      // Input that ends inside a sequence gives '\0', which ControlSequence rejects, so the
      // cut-off piece is recorded as unknown.
      const char final = i < bytes.size() ? bytes[i] : '\0';
      ++i;
      if (!ControlSequence(s, isPrivate, params, final)) {
        s.unknown.emplace_back(bytes.substr(start, std::min(i, bytes.size()) - start));
      }
    } else if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) {
      // Each byte takes one cell, so a UTF-8 character of three bytes takes three.
      Put(s, ch);
      ++i;
    } else {
      s.unknown.emplace_back(1, ch);
      ++i;
    }
  }
}

const ScreenCell& CellAt(const Screen& s, int row, int column) {
  return s.cells.at(static_cast<std::size_t>((row - 1) * s.columns + (column - 1)));
}

std::string RowText(const Screen& s, int row) {
  std::string text;
  for (int c = 1; c <= s.columns; ++c) text += CellAt(s, row, c).ch;
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void WithStdout(int fd, const std::function<void()>& body) {
  // Text already buffered must go to the old output before the descriptor changes. Likewise the
  // body has to flush what it prints through stdio, or that text comes out after the switch back.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  if (fd >= 0) {
    ::dup2(fd, STDOUT_FILENO);
  } else {
    ::close(STDOUT_FILENO);
  }
  body();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

Pty::Pty() {
  master = ::posix_openpt(O_RDWR | O_NOCTTY);
  char name[128] = {};
  // The order matters: the slave side can be opened only after the grant and the unlock. On any
  // failure `slave` stays negative, which callers test.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0 ||
      (slave = ::open(name, O_RDWR | O_NOCTTY)) < 0) {
    ADD_FAILURE() << "no pseudo-terminal: errno " << errno;
    return;
  }
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 100;
  ::ioctl(slave, TIOCSWINSZ, &size);
}

Pty::~Pty() {
  if (slave >= 0) ::close(slave);
  if (master >= 0) ::close(master);
}

// Blocks while any slave descriptor is open, this object's own included. Close that one first and
// set `slave` to -1, so that the destructor does not close it again.
std::string Pty::ReadUntilClosed() {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return bytes;  // EIO: no slave descriptor is open any more
    }
  }
}

std::string CaptureTerminalOutput(const std::function<void()>& body) {
  Pty pty;
  if (pty.slave < 0) return {};
  // The terminal's bytes are drained while the body runs, so that a long
  // output never blocks it; a marker written after the body ends the read.
  static constexpr std::string_view END = "\x1b]cme-capture-end\x07";
  std::string bytes;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The search covers everything received so far, because the marker may be split between
        // two reads.
        if (bytes.find(END) != std::string::npos) return;
      } else if (!(n < 0 && errno == EINTR)) {
        return;
      }
    }
  });
  WithStdout(pty.slave, body);
  [[maybe_unused]] const ssize_t n = ::write(pty.slave, END.data(), END.size());
  // `bytes` has no lock; it may be used here only once the reader has finished.
  reader.join();
  const std::size_t at = bytes.rfind(END);
  if (at != std::string::npos) bytes.erase(at);
  return bytes;
}

}  // namespace cme::test

namespace cme::test {

// The size must match the one the Pty constructor sets, or wrapping and scrolling would differ.
Screen ScreenAfter(const std::function<void()>& body) {
  Screen screen = MakeScreen(40, 100);
  Replay(screen, CaptureTerminalOutput(body));
  return screen;
}

}  // namespace cme::test
