#pragma once
// The status panel's writes as the bytes of a VT terminal: cursor position
// (CUP) and colour (SGR, 30-37/90-97 foreground, 40-47/100-107 background).
// One writer for every terminal that reads such bytes: a Linux terminal,
// and a Windows console in its virtual-terminal mode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console_writer.h"

namespace cme::vt {

// Longest control sequence made here: ESC [ 32767 ; 32767 H.
constexpr std::size_t SEQUENCE_SIZE = 24;

// The CUP sequence for a 0-based row and column into `sequence`; returns its
// length, or 0 with the refusal's status in `refused`: 2 a coordinate
// negative, 3 beyond the 16-bit screen coordinates (only the low 16 bits of
// each are used, and one that reads as negative there is refused).
std::size_t PositionSequence(std::int64_t row, std::int64_t column, char* sequence,
                             std::int64_t& refused);

// The SGR sequence of an attribute (the low 16 bits of background OR
// foreground; bits 8-15 carry no colour and are not shown) into `sequence`;
// returns its length.
std::size_t AttributeSequence(std::int64_t background, std::int64_t foreground, char* sequence);

// Appends the very bytes PrintAt sends (the position when it is not
// refused, the colour, the text and a line feed) to the batch. False, with
// nothing appended, when they do not fit in what is left of it.
bool AppendPrintAt(PrintBatch& batch, std::int64_t colour, std::int64_t row,
                   std::int64_t column, std::string_view text);

// Empties the panel's rows (1 to `lastRow`): from row 1 down, each row
// erased and the cursor moved one row down, which never scrolls. Returns the
// length written into `sequence`, which holds ERASE_ROWS_SIZE bytes.
constexpr std::size_t ERASE_ROWS_SIZE = 8 + 32 * 8;
std::size_t EraseRowsSequence(int lastRow, char* sequence);

}  // namespace cme::vt
