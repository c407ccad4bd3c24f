#include "platform/console_writer.h"

#include <limits>

#include "platform/vt_sequences.h"
#include "platform/win32/win32_console.h"

namespace cme {
namespace {

// Standard output's number, as `output` reports it.
constexpr int STANDARD_OUTPUT = 1;

// Attach, also giving the console's handle (null when standard output is no
// console: a file or a pipe never receives the panel's bytes) and whether
// the console reads virtual-terminal sequences, in which case the panel is
// sent as the bytes a Linux terminal gets.
int AttachConsole(ConsoleWriter& writer, HANDLE& console, bool& sequences) {
  writer.status = 0;
  console = nullptr;
  sequences = false;
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    writer.status = 1;
    return ConsoleWriter::NO_CONSOLE;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(output, &mode)) {
    console = output;
    sequences = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
  writer.output = STANDARD_OUTPUT;
  return writer.output;
}

// Writes UTF-8 text to the console as UTF-16, through a buffer on the
// stack: the panel's rows are written every frame and allocate nothing. A
// whole batch of the panel fits one write; longer text is cut before a
// control sequence, never inside one (a console may not join a sequence
// across writes), and never inside a character.
bool WriteText(HANDLE console, std::string_view text) {
  constexpr std::size_t CHUNK = sizeof(PrintBatch::bytes);
  wchar_t wide[CHUNK];
  while (!text.empty()) {
    std::size_t take = text.size() < CHUNK ? text.size() : CHUNK;
    if (take < text.size()) {
      std::size_t cut = take;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      if (cut > 0) take = cut;
      const std::size_t sequence = text.rfind('\x1b', take - 1);
      if (sequence != std::string_view::npos && sequence > 0) take = sequence;
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(take),
                                             wide, static_cast<int>(CHUNK));
    if (length <= 0) return false;
    const wchar_t* at = wide;
    DWORD left = static_cast<DWORD>(length);
    while (left > 0) {
      DWORD written = 0;
      if (!::WriteConsoleW(console, at, left, &written, nullptr) || written == 0) return false;
      at += written;
      left -= written;
    }
    text.remove_prefix(take);
  }
  return true;
}

// Panel bytes for a console in virtual-terminal mode: onto the panel's own
// screen, entered before its first bytes.
bool SendSequence(HANDLE console, std::string_view bytes) {
  return win32::EnterPanelScreen(console) && WriteText(console, bytes);
}

}  // namespace

int ConsoleWriter::Attach() {
  HANDLE console = nullptr;
  bool sequences = false;
  return AttachConsole(*this, console, sequences);
}

void ConsoleWriter::Write(std::string_view text) {
  HANDLE console = nullptr;
  bool sequences = false;
  if (AttachConsole(*this, console, sequences) == NO_CONSOLE) return;
  // The console's own output processing takes the line feed to column 1
  // of the next row.
  if (console == nullptr || (sequences && !win32::EnterPanelScreen(console)) ||
      !WriteText(console, text) || !WriteText(console, "\n")) {
    status = 2;
  }
}

void ConsoleWriter::SetPosition(std::int64_t row, std::int64_t column) {
  HANDLE console = nullptr;
  bool sequences = false;
  if (AttachConsole(*this, console, sequences) == NO_CONSOLE) return;
  char sequence[vt::SEQUENCE_SIZE];
  std::int64_t refused = 0;
  const std::size_t size = vt::PositionSequence(row, column, sequence, refused);
  if (size == 0) {
    status = refused;
    return;
  }
  if (console == nullptr) {
    status = 3;
    return;
  }
  if (sequences) {
    if (!SendSequence(console, std::string_view(sequence, size))) status = 3;
    return;
  }
  // Rows and columns count from the console window's top-left cell, not
  // from the top of its screen buffer: the lines above it are the
  // console's scrollback.
  const COORD origin = win32::PanelOrigin(console);
  const std::int64_t y = origin.Y + (row & 0xFFFF);
  const std::int64_t x = origin.X + (column & 0xFFFF);
  if (y > std::numeric_limits<SHORT>::max() || x > std::numeric_limits<SHORT>::max() ||
      !::SetConsoleCursorPosition(console, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)})) {
    status = 3;
  }
}

void ConsoleWriter::SetAttribute(std::int64_t background, std::int64_t foreground) {
  HANDLE console = nullptr;
  bool sequences = false;
  if (AttachConsole(*this, console, sequences) == NO_CONSOLE) return;
  if (console == nullptr) {
    status = 2;
    return;
  }
  if (sequences) {
    char sequence[vt::SEQUENCE_SIZE];
    const std::size_t size = vt::AttributeSequence(background, foreground, sequence);
    if (!SendSequence(console, std::string_view(sequence, size))) status = 2;
    return;
  }
  // The console takes the same 4-bit colours (1 blue, 2 green, 4 red, 8
  // intensity) in the same places. Bits 8-15 carry no colour and are not
  // passed on: the console would read them as grid lines, reverse video or
  // underline.
  const auto attribute = static_cast<WORD>((background | foreground) & 0xFF);
  if (!::SetConsoleTextAttribute(console, attribute)) status = 2;
}

// A console in virtual-terminal mode gets a batch's lines in one write, as
// a Linux terminal does; one driven by calls gets each line at once. The
// console is looked up once a batch, at its first line (the lines after it
// join the bytes that look-up allowed): every look-up is a request to the
// console, which under Wine goes through the Wine server to the console's
// host process and back, and the live rows are one batch a frame.
void PrintAt(PrintBatch& batch, std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text) {
  if (batch.size == 0) {
    ConsoleWriter writer;
    HANDLE console = nullptr;
    bool sequences = false;
    if (AttachConsole(writer, console, sequences) == ConsoleWriter::NO_CONSOLE ||
        console == nullptr || !sequences) {
      PrintAt(colour, row, column, text);
      return;
    }
  }
  if (vt::AppendPrintAt(batch, colour, row, column, text)) return;
  FlushPrints(batch);
  if (vt::AppendPrintAt(batch, colour, row, column, text)) return;
  PrintAt(colour, row, column, text);  // larger than any batch: on its own
}

// The bytes go to standard output as it stands now, with no second look-up:
// a handle that is no console (a file or a pipe put there meanwhile) refuses
// a console write, so they never reach a file.
void FlushPrints(PrintBatch& batch) {
  if (batch.size == 0) return;
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE) {
    SendSequence(output, std::string_view(batch.bytes, batch.size));
  }
  batch.size = 0;
}

}  // namespace cme
