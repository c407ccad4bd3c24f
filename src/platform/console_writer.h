#pragma once
// The status panel's writer over the terminal the program was started from.
//
// Cells are addressed by row and column of the screen; the colour attribute
// is the 16-colour form: bits 0-3 foreground, bits 4-7 background, within
// each group 1 blue, 2 green, 4 red, 8 intensity.
#include <cstdint>
#include <string_view>

namespace cme {

// Puts the text at a 1-based row and column in the colour (background
// black), followed by a line feed. Without a terminal it does nothing.
// Allocates nothing.
void PrintAt(std::int64_t colour, std::int64_t row, std::int64_t column,
             std::string_view text);

}  // namespace cme
