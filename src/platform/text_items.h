#pragma once
// Items of a typed line: the first item is what the map commands use.
//
// Leading blanks and tabs are skipped; the item ends at a comma or at the
// end of the line, unless it is inside double quotes (the quotes are not
// part of the item). Trailing blanks of an unquoted item are dropped.
#include <cstdint>
#include <string>
#include <string_view>

namespace cme {

std::string FirstTextItem(std::string_view line);

// The first item read as a whole number: an empty item, or one that does not
// begin with a number, gives 0; a fraction goes to the nearest integer,
// halves to even; out-of-range values saturate.
std::int64_t FirstIntegerItem(std::string_view line);

}  // namespace cme
