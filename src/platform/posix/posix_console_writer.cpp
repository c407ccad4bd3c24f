#include "platform/console_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <limits>

namespace cme {
namespace {

// Writes every byte of the pieces, going on after a signal or a short write.
bool WriteAll(int fd, iovec* pieces, int count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, pieces, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    std::size_t done = static_cast<std::size_t>(n);
    while (count > 0 && done >= pieces->iov_len) {
      done -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
      pieces->iov_len -= done;
    }
  }
  return true;
}

// Sends one control sequence, only to a terminal: a file or a pipe on
// standard output never receives the panel's bytes.
bool SendToTerminal(bool terminal, int fd, const char* bytes, std::size_t size) {
  if (!terminal) return false;
  iovec piece{const_cast<char*>(bytes), size};
  return WriteAll(fd, &piece, 1);
}

char* AppendNumber(char* at, char* end, int value) {
  return std::to_chars(at, end, value).ptr;
}

// Terminal colour number (0 black, 1 red, 2 green, 4 blue, ...) of the
// attribute's colour bits (1 blue, 2 green, 4 red).
int TerminalColour(std::int64_t colour) {
  return ((colour & 4) != 0 ? 1 : 0) | ((colour & 2) != 0 ? 2 : 0) | ((colour & 1) != 0 ? 4 : 0);
}

// Longest control sequence made here: ESC [ 32767 ; 32767 H.
constexpr std::size_t SEQUENCE_SIZE = 24;

// ESC [ first ; second final, into `sequence`; returns its length.
std::size_t SequenceOf(int first, int second, char final, char* sequence) {
  char* at = sequence;
  char* const end = sequence + SEQUENCE_SIZE;
  *at++ = '\x1b';
  *at++ = '[';
  at = AppendNumber(at, end, first);
  if (at == end) return 0;
  *at++ = ';';
  at = AppendNumber(at, end, second);
  if (at == end) return 0;
  *at++ = final;
  return static_cast<std::size_t>(at - sequence);
}

// The CUP sequence for a 0-based row and column into `sequence`; returns
// its length, or 0 with the refusal's status (2 a coordinate negative, 3
// beyond the 16-bit screen coordinates) in `refused`.
std::size_t PositionSequence(std::int64_t row, std::int64_t column, char* sequence,
                             std::int64_t& refused) {
  if (row < 0 || column < 0) {
    refused = 2;
    return 0;
  }
  // Positions are 16-bit screen coordinates: only the low 16 bits are
  // passed on, and one that reads as negative there is refused.
  const auto y = static_cast<std::int16_t>(static_cast<std::uint16_t>(row & 0xFFFF));
  const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(column & 0xFFFF));
  if (y < 0 || x < 0) {
    refused = 3;
    return 0;
  }
  // CUP counts from 1.
  return SequenceOf(y + 1, x + 1, 'H', sequence);
}

// The SGR sequence for an attribute into `sequence`; returns its length.
std::size_t AttributeSequence(std::int64_t background, std::int64_t foreground, char* sequence) {
  // Bits 8-15 of the attribute carry no colour and are not shown.
  const std::int64_t attribute = (background | foreground) & 0xFFFF;
  const std::int64_t fore = attribute & 0xF;
  const std::int64_t back = (attribute >> 4) & 0xF;
  // SGR: 30-37 and 40-47 for the normal colours, 90-97 and 100-107 for the
  // intense ones.
  return SequenceOf(((fore & 8) != 0 ? 90 : 30) + TerminalColour(fore),
                    ((back & 8) != 0 ? 100 : 40) + TerminalColour(back), 'm', sequence);
}

// Attach, also telling whether standard output is a terminal: one look-up
// answers both, which keeps a panel frame at two system calls an operation.
int AttachTerminal(ConsoleWriter& writer, bool& terminal) {
  writer.status = 0;
  terminal = ::isatty(STDOUT_FILENO) == 1;
  if (!terminal && errno == EBADF) {
    writer.status = 1;
    return ConsoleWriter::NO_CONSOLE;
  }
  writer.output = STDOUT_FILENO;
  return writer.output;
}

}  // namespace

int ConsoleWriter::Attach() {
  bool terminal = false;
  return AttachTerminal(*this, terminal);
}

void ConsoleWriter::Write(std::string_view text) {
  bool terminal = false;
  if (AttachTerminal(*this, terminal) == NO_CONSOLE) return;
  static const char LINE_FEED = '\n';
  bool ok = false;
  if (terminal) {
    iovec pieces[2] = {{const_cast<char*>(text.data()), text.size()},
                       {const_cast<char*>(&LINE_FEED), 1}};
    ok = WriteAll(output, pieces, 2);
  }
  if (!ok) status = 2;
}

void ConsoleWriter::SetPosition(std::int64_t row, std::int64_t column) {
  bool terminal = false;
  if (AttachTerminal(*this, terminal) == NO_CONSOLE) return;
  char sequence[SEQUENCE_SIZE];
  std::int64_t refused = 0;
  const std::size_t size = PositionSequence(row, column, sequence, refused);
  if (size == 0) {
    status = refused;
    return;
  }
  if (!SendToTerminal(terminal, output, sequence, size)) status = 3;
}

void ConsoleWriter::SetAttribute(std::int64_t background, std::int64_t foreground) {
  bool terminal = false;
  if (AttachTerminal(*this, terminal) == NO_CONSOLE) return;
  char sequence[SEQUENCE_SIZE];
  const std::size_t size = AttributeSequence(background, foreground, sequence);
  if (!SendToTerminal(terminal, output, sequence, size)) status = 2;
}

void PrintAt(PrintBatch& batch, std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text) {
  // As PrintAt: the position when it is not refused, the colour, the text
  // and a line feed.
  char position[SEQUENCE_SIZE];
  std::int64_t refused = 0;
  const std::size_t positionSize = PositionSequence(ZeroBasedCell(row), ZeroBasedCell(column), position, refused);
  char attribute[SEQUENCE_SIZE];
  const std::size_t attributeSize = AttributeSequence(0, colour, attribute);
  const std::size_t size = positionSize + attributeSize + text.size() + 1;
  if (size > sizeof batch.bytes - batch.size) FlushPrints(batch);
  if (size > sizeof batch.bytes) {
    PrintAt(colour, row, column, text);  // larger than any batch: on its own
    return;
  }
  char* at = batch.bytes + batch.size;
  at = std::copy_n(position, positionSize, at);
  at = std::copy_n(attribute, attributeSize, at);
  at = std::copy_n(text.data(), text.size(), at);
  *at++ = '\n';
  batch.size = static_cast<std::size_t>(at - batch.bytes);
}

void FlushPrints(PrintBatch& batch) {
  if (batch.size == 0) return;
  ConsoleWriter writer;
  bool terminal = false;
  if (AttachTerminal(writer, terminal) != ConsoleWriter::NO_CONSOLE) {
    SendToTerminal(terminal, writer.output, batch.bytes, batch.size);
  }
  batch.size = 0;
}

}  // namespace cme
