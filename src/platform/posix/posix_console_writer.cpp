#include "platform/console_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <limits>

#include "platform/vt_sequences.h"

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
  char sequence[vt::SEQUENCE_SIZE];
  std::int64_t refused = 0;
  const std::size_t size = vt::PositionSequence(row, column, sequence, refused);
  if (size == 0) {
    status = refused;
    return;
  }
  if (!SendToTerminal(terminal, output, sequence, size)) status = 3;
}

void ConsoleWriter::SetAttribute(std::int64_t background, std::int64_t foreground) {
  bool terminal = false;
  if (AttachTerminal(*this, terminal) == NO_CONSOLE) return;
  char sequence[vt::SEQUENCE_SIZE];
  const std::size_t size = vt::AttributeSequence(background, foreground, sequence);
  if (!SendToTerminal(terminal, output, sequence, size)) status = 2;
}

void PrintAt(PrintBatch& batch, std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text) {
  if (vt::AppendPrintAt(batch, colour, row, column, text)) return;
  FlushPrints(batch);
  if (vt::AppendPrintAt(batch, colour, row, column, text)) return;
  PrintAt(colour, row, column, text);  // larger than any batch: on its own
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
