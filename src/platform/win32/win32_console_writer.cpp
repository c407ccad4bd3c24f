#include "platform/console_writer.h"

#include <limits>

#include "platform/win32/win32_text.h"

namespace cme {
namespace {

// Standard output's number, as `output` reports it.
constexpr int STANDARD_OUTPUT = 1;

// Attach, also giving the console's handle: null when standard output is no
// console (a file, a pipe), so that such an output never receives the
// panel's bytes.
int AttachConsole(ConsoleWriter& writer, HANDLE& console) {
  writer.status = 0;
  console = nullptr;
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    writer.status = 1;
    return ConsoleWriter::NO_CONSOLE;
  }
  DWORD mode = 0;
  if (::GetConsoleMode(output, &mode)) console = output;
  writer.output = STANDARD_OUTPUT;
  return writer.output;
}

// Writes UTF-8 text to the console as UTF-16, through a buffer on the
// stack: the panel's rows are written every frame and allocate nothing.
bool WriteText(HANDLE console, std::string_view text) {
  constexpr std::size_t CHUNK = 256;
  wchar_t wide[CHUNK];
  while (!text.empty()) {
    std::size_t take = text.size() < CHUNK ? text.size() : CHUNK;
    // Cut before a character's continuation bytes, never inside it.
    if (take < text.size()) {
      std::size_t cut = take;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      if (cut > 0) take = cut;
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

}  // namespace

int ConsoleWriter::Attach() {
  HANDLE console = nullptr;
  return AttachConsole(*this, console);
}

void ConsoleWriter::Write(std::string_view text) {
  HANDLE console = nullptr;
  if (AttachConsole(*this, console) == NO_CONSOLE) return;
  // The console's own output processing takes the line feed to column 1
  // of the next row.
  if (console == nullptr || !WriteText(console, text) || !WriteText(console, "\n")) status = 2;
}

void ConsoleWriter::SetPosition(std::int64_t row, std::int64_t column) {
  HANDLE console = nullptr;
  if (AttachConsole(*this, console) == NO_CONSOLE) return;
  if (row < 0 || column < 0) {
    status = 2;
    return;
  }
  // Positions are 16-bit screen coordinates: only the low 16 bits are
  // passed on, and one that reads as negative there is refused.
  const auto y = static_cast<std::int16_t>(static_cast<std::uint16_t>(row & 0xFFFF));
  const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(column & 0xFFFF));
  if (y < 0 || x < 0) {
    status = 3;
    return;
  }
  if (console == nullptr || !::SetConsoleCursorPosition(console, COORD{x, y})) status = 3;
}

void ConsoleWriter::SetAttribute(std::int64_t background, std::int64_t foreground) {
  HANDLE console = nullptr;
  if (AttachConsole(*this, console) == NO_CONSOLE) return;
  // The console takes the same 4-bit colours (1 blue, 2 green, 4 red, 8
  // intensity) in the same places. Bits 8-15 carry no colour and are not
  // passed on: the console would read them as grid lines, reverse video or
  // underline.
  const auto attribute = static_cast<WORD>((background | foreground) & 0xFF);
  if (console == nullptr || !::SetConsoleTextAttribute(console, attribute)) status = 2;
}

// The console takes positions and colours as calls, not as bytes in the
// text, so a batch has nothing to gather: each line goes out at once, the
// same as the plain PrintAt.
void PrintAt(PrintBatch& batch, std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text) {
  batch.size = 0;
  PrintAt(colour, row, column, text);
}

void FlushPrints(PrintBatch& batch) { batch.size = 0; }

}  // namespace cme
