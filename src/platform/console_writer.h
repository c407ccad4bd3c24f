#pragma once
// The status panel's writer over the terminal the program was started from.
//
// Cells are addressed by row and column of the screen; the colour attribute
// is the 16-colour form: bits 0-3 foreground, bits 4-7 background, within
// each group 1 blue, 2 green, 4 red, 8 intensity.
//
// The terminal is driven with VT escape sequences on standard output:
// cursor position (CUP) and colour (SGR, 30-37/90-97 foreground, 40-47/
// 100-107 background). Nothing is ever erased; a line feed goes through the
// terminal's own output processing, which returns it to column 1.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cme {

// Thin writer over standard output. Each operation starts with `Attach`, so
// a descriptor that is closed, replaced or redirected between calls is seen
// at once; nothing is cached.
struct ConsoleWriter {
  // The descriptor `Attach` gives when the process has no standard output.
  static constexpr int NO_CONSOLE = -1;

  // Result of the latest operation: 0 success, otherwise the operation's
  // failure code (see each operation). Every operation resets it first.
  std::int64_t status = 0;
  // Standard output's descriptor as found by the latest successful Attach.
  int output = 0;

  // Looks up standard output. Returns its descriptor, or NO_CONSOLE (status
  // 1, `output` left as it was) when the process has none.
  int Attach();
  // Writes the text followed by a line feed at the cursor.
  // Status 1 no standard output, 2 not a terminal or the write failed.
  void Write(std::string_view text);
  // Places the cursor on a 0-based row and column of the screen.
  // Status 1 no standard output, 2 a coordinate negative (cursor stays),
  // 3 the position was refused (beyond 16 bits, or not a terminal).
  void SetPosition(std::int64_t row, std::int64_t column);
  // Sets the colour of what is written from now on: the low 16 bits of
  // (background OR foreground), the background already in bits 4-7.
  // Status 1 no standard output, 2 not a terminal or the write failed.
  void SetAttribute(std::int64_t background, std::int64_t foreground);
};

// Puts the text at a 1-based row and column in the colour (background
// black), followed by a line feed. Without a terminal it does nothing.
// Allocates nothing.
void PrintAt(std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text);

// A 1-based row or column made 0-based; the most negative value stays
// negative (a refused position) instead of overflowing.
std::int64_t ZeroBasedCell(std::int64_t oneBased);

// Several PrintAt calls sent to the terminal in one write: PrintAt into a
// batch gathers the very bytes the plain PrintAt would send, FlushPrints
// sends them and empties the batch. Standard output is looked up once per
// batch (a batch that finds no terminal sends nothing; a Windows console is
// looked up at the batch's first line, whose answer says whether it reads
// the bytes), so a frame of the panel costs one look-up and one write
// instead of three of each per line.
// A batch that would overflow is flushed first. Allocates nothing. (A
// console driven by calls rather than bytes sends each line at once.)
struct PrintBatch {
  char bytes[2048];
  std::size_t size = 0;
};
void PrintAt(PrintBatch& batch, std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text);
void FlushPrints(PrintBatch& batch);

}  // namespace cme
