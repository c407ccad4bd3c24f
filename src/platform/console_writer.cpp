#include "platform/console_writer.h"

#include <limits>

namespace cme {

std::int64_t ZeroBasedCell(std::int64_t oneBased) {
  return oneBased == std::numeric_limits<std::int64_t>::min() ? -1 : oneBased - 1;
}

void PrintAt(std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text) {
  // The status of each step is not looked at: a refused position still
  // writes the text, in the new colour, where the cursor stood.
  ConsoleWriter writer;
  writer.SetPosition(ZeroBasedCell(row), ZeroBasedCell(column));
  writer.SetAttribute(0, colour);
  writer.Write(text);
}

}  // namespace cme
