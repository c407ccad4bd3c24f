#include "platform/text_items.h"

#include <cstdlib>

#include "platform/rounding.h"

namespace cme {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of `text` (sign, digits, an
// optional fraction and exponent), 0 when it does not begin with a number.
std::size_t NumberPrefixLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

std::string FirstTextItem(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  std::string item;
  bool quoted = false;
  // Blanks typed inside quotes are part of the item; trailing blanks typed
  // outside them (after a closing quote too) are not.
  std::size_t keep = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == ',' && !quoted) break;
    item.push_back(c);
    if (quoted) keep = item.size();
  }
  while (item.size() > keep && IsBlank(item.back())) item.pop_back();
  return item;
}

std::int64_t FirstIntegerItem(std::string_view line) {
  const std::string item = FirstTextItem(line);
  const std::size_t length = NumberPrefixLength(item);
  if (length == 0) return 0;
  const std::string number = item.substr(0, length);
  return RoundToInt64(std::strtod(number.c_str(), nullptr));
}

}  // namespace cme
