/*
 * Builds cursor, colour and erase sequences as bytes in the caller's buffers. Nothing is
 * zero-terminated, so the returned length is the only mark of the end. A batched line is put
 * together from the same position and colour sequences, and the batch changes only once the whole
 * line is known to fit.
 */
#include "platform/vt_sequences.h"

#include <algorithm>
#include <charconv>

namespace cme::vt {
namespace {

// Terminal colour number (0 black, 1 red, 2 green, 4 blue, ...) of the
// attribute's colour bits (1 blue, 2 green, 4 red).
int TerminalColour(std::int64_t colour) {
  // Red and blue trade places: 1 becomes 4, 4 becomes 1, and 6 becomes 3. The intensity bit is
  // ignored here.
  return ((colour & 4) != 0 ? 1 : 0) | ((colour & 2) != 0 ? 2 : 0) | ((colour & 1) != 0 ? 4 : 0);
}

// ESC [ first ; second final, into `sequence`; returns its length.
std::size_t SequenceOf(int first, int second, char final, char* sequence) {
  char* at = sequence;
  char* const end = sequence + SEQUENCE_SIZE;
  *at++ = '\x1b';
  *at++ = '[';
  at = std::to_chars(at, end, first).ptr;
  // Reaching the end means the number failed to fit or left no space for the next byte.
  if (at == end) return 0;
  *at++ = ';';
  at = std::to_chars(at, end, second).ptr;
  if (at == end) return 0;
  *at++ = final;
  return static_cast<std::size_t>(at - sequence);
}

}  // namespace

std::size_t PositionSequence(std::int64_t row, std::int64_t column, char* sequence,
                             std::int64_t& refused) {
  if (row < 0 || column < 0) {
    refused = 2;
    return 0;
  }
  // Only the low 16 bits count: 65536 wraps to 0 and is accepted, while 40000 turns negative and
  // is refused below.
  const auto y = static_cast<std::int16_t>(static_cast<std::uint16_t>(row & 0xFFFF));
  const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(column & 0xFFFF));
  if (y < 0 || x < 0) {
    refused = 3;
    return 0;
  }
  // CUP counts from 1.
  return SequenceOf(y + 1, x + 1, 'H', sequence);
}

std::size_t AttributeSequence(std::int64_t background, std::int64_t foreground, char* sequence) {
  // Attribute 0x1C has foreground 12 and background 1, which gives ESC [ 91 ; 44 m.
  const std::int64_t attribute = (background | foreground) & 0xFFFF;
  const std::int64_t fore = attribute & 0xF;
  const std::int64_t back = (attribute >> 4) & 0xF;
  // SGR: 30-37 and 40-47 for the normal colours, 90-97 and 100-107 for the
  // intense ones.
  return SequenceOf(((fore & 8) != 0 ? 90 : 30) + TerminalColour(fore),
                    ((back & 8) != 0 ? 100 : 40) + TerminalColour(back), 'm', sequence);
}

bool AppendPrintAt(PrintBatch& batch, std::int64_t colour, std::int64_t row,
                   std::int64_t column, std::string_view text) {
  char position[SEQUENCE_SIZE];
  std::int64_t refused = 0;
  // A refused position has length 0, so the line is still added and prints wherever the cursor
  // stands.
  const std::size_t positionSize =
      PositionSequence(ZeroBasedCell(row), ZeroBasedCell(column), position, refused);
  char attribute[SEQUENCE_SIZE];
  const std::size_t attributeSize = AttributeSequence(0, colour, attribute);
  const std::size_t size = positionSize + attributeSize + text.size() + 1;
  // Compared with the space left before any copying; an exact fit is accepted. This relies on
  // batch.size never exceeding the buffer, or the subtraction would wrap.
  if (size > sizeof batch.bytes - batch.size) return false;
  char* at = batch.bytes + batch.size;
  at = std::copy_n(position, positionSize, at);
  at = std::copy_n(attribute, attributeSize, at);
  at = std::copy_n(text.data(), text.size(), at);
  *at++ = '\n';
  batch.size = static_cast<std::size_t>(at - batch.bytes);
  return true;
}

std::size_t EraseRowsSequence(int lastRow, char* sequence) {
  static constexpr char HOME[] = "\x1b[1;1H";
  static constexpr char ROW[] = "\x1b[2K\x1b[B";
  std::size_t size = 0;
  // The bound leaves out the literal's closing zero.
  for (std::size_t i = 0; i + 1 < sizeof HOME; ++i) sequence[size++] = HOME[i];
  // The cap of 32 keeps the output within ERASE_ROWS_SIZE. Two rows take 6 + 2 * 7 = 20 bytes; a
  // lastRow below 1 yields only the move home.
  for (int row = 1; row <= std::min(lastRow, 32); ++row) {
    for (std::size_t i = 0; i + 1 < sizeof ROW; ++i) sequence[size++] = ROW[i];
  }
  return size;
}

}  // namespace cme::vt
