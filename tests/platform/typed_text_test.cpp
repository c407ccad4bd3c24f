#include "platform/typed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cme {
namespace {

TEST(TypedText, BackspaceErasesOneWholeCharacter) {
  struct Case {
    std::string before, after;
    bool erased;
  };
  const Case cases[] = {
      {"", "", false},
      {"a", "", true},
      {"ab", "a", true},
      {"a\xC3\xB1", "a", true},                 // ñ: two bytes
      {"x\xE2\x82\xAC", "x", true},             // €: three bytes
      {"\xF0\x9F\x99\x82", "", true},           // 🙂: four bytes
      {"\xC3\xB1\xC3\xB1", "\xC3\xB1", true},
  };
  for (const Case& c : cases) {
    std::string typed = c.before;
    EXPECT_EQ(EraseTypedCharacter(typed), c.erased) << c.before;
    EXPECT_EQ(typed, c.after) << c.before;
  }
}

TEST(TypedText, TheLineHoldsAtMostItsRoom) {
  std::string typed(MAX_TYPED_BYTES - 2, 'a');
  EXPECT_TRUE(AppendTyped(typed, "bcd"));
  EXPECT_EQ(typed, std::string(MAX_TYPED_BYTES - 2, 'a') + "bc");
  EXPECT_FALSE(AppendTyped(typed, "e"));
  EXPECT_EQ(typed.size(), MAX_TYPED_BYTES);
}

// Characters as a window system that delivers UTF-16 code units sends them.
TEST(TypedText, Utf16UnitsBecomeUtf8Characters) {
  struct Case {
    std::vector<char16_t> units;
    std::string typed;
  };
  const Case cases[] = {
      {{u'a', u'B', u'7', u' ', u'.'}, "aB7 ."},
      {{0x00F1}, "\xC3\xB1"},                       // ñ
      {{0x20AC}, "\xE2\x82\xAC"},                   // €
      {{0xD83D, 0xDE42}, "\xF0\x9F\x99\x82"},       // 🙂 as a surrogate pair
      // Enter, Backspace, Escape, Tab and Delete edit through their keys.
      {{u'a', 0x0D, 0x08, 0x1B, 0x09, 0x7F, u'b'}, "ab"},
      // Halves of a pair that stand alone are dropped; a new first half
      // replaces an unfinished one.
      {{0xDE42, u'x'}, "x"},
      {{0xD83D, u'x'}, "x"},
      {{0xD83D, 0xD83D, 0xDE42}, "\xF0\x9F\x99\x82"},
  };
  for (const Case& c : cases) {
    std::string typed;
    char16_t high = 0;
    for (const char16_t unit : c.units) AppendTypedUtf16(typed, high, unit);
    EXPECT_EQ(typed, c.typed) << "first unit " << int(c.units.front());
  }
}

TEST(TypedText, ACharacterThatDoesNotFitIsNotCut) {
  std::string typed(MAX_TYPED_BYTES - 1, 'a');
  char16_t high = 0;
  EXPECT_FALSE(AppendTypedUtf16(typed, high, 0x00F1));
  EXPECT_EQ(typed.size(), MAX_TYPED_BYTES - 1);
  EXPECT_TRUE(AppendTypedUtf16(typed, high, u'z'));
  EXPECT_EQ(typed.back(), 'z');
}

}  // namespace
}  // namespace cme
