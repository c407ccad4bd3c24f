#pragma once
// The line typed at a prompt of the window's text channel, as UTF-8: the
// editing both window layers share.
#include <cstdint>
#include <string>

namespace cme {

// The most bytes a typed line holds.
constexpr std::size_t MAX_TYPED_BYTES = 240;

// Appends `text` as far as the line has room. False when nothing was added.
bool AppendTyped(std::string& typed, const char* text);

// Removes the last whole UTF-8 character (Backspace). False for an empty
// line.
bool EraseTypedCharacter(std::string& typed);

// Typed characters that come as UTF-16 code units, one at a time (a
// character outside the basic plane in two). `highSurrogate` keeps the first
// half of a pair between calls. The character a unit completes is appended
// as UTF-8 (as far as the line has room); control characters, whose keys
// edit the line instead, and halves of a pair that stand alone are dropped.
// False when nothing was added.
bool AppendTypedUtf16(std::string& typed, char16_t& highSurrogate, char16_t unit);

}  // namespace cme
