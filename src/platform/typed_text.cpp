/*
 * Edits a typed line at its end, keeping what it adds within MAX_TYPED_BYTES. UTF-16 units are
 * paired and encoded first, then take the same bounded append as ready UTF-8 text. The caller owns
 * the line and the pending surrogate.
 */
#include "platform/typed_text.h"

#include <algorithm>
#include <cstring>

namespace cme {

bool AppendTyped(std::string& typed, const char* text) {
  // The min keeps the unsigned subtraction from wrapping: a line already over the limit has room
  // 0.
  const std::size_t room = MAX_TYPED_BYTES - std::min(MAX_TYPED_BYTES, typed.size());
  const std::size_t length = std::min(room, std::strlen(text));
  typed.append(text, length);
  return length > 0;
}

bool EraseTypedCharacter(std::string& typed) {
  if (typed.empty()) return false;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte, so C3 A9 goes in one call.
  std::size_t cut = typed.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(typed[cut]) & 0xC0) == 0x80) --cut;
  typed.erase(cut);
  return true;
}

bool AppendTypedUtf16(std::string& typed, char16_t& highSurrogate, char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate = unit;
    return false;
  }
  std::uint32_t code = unit;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (highSurrogate == 0) return false;
    // D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    code = 0x10000 + ((static_cast<std::uint32_t>(highSurrogate) - 0xD800) << 10) +
           (static_cast<std::uint32_t>(unit) - 0xDC00);
  }
  // Any other unit ends the wait, so a later low half cannot join a stale high one.
  highSurrogate = 0;
  if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
  char utf8[5] = {};
  if (code < 0x80) {
    utf8[0] = static_cast<char>(code);
  } else if (code < 0x800) {
    utf8[0] = static_cast<char>(0xC0 | (code >> 6));
    utf8[1] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    utf8[0] = static_cast<char>(0xE0 | (code >> 12));
    utf8[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    utf8[0] = static_cast<char>(0xF0 | (code >> 18));
    utf8[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    utf8[3] = static_cast<char>(0x80 | (code & 0x3F));
  }
  // A character that does not fit whole is not cut.
  if (typed.size() + std::strlen(utf8) > MAX_TYPED_BYTES) return false;
  return AppendTyped(typed, utf8);
}

}  // namespace cme
