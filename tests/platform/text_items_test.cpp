/*
 * Checks how the first comma-separated item of a typed line is read, as a whole number and as
 * text, by running a table of lines through one function each.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/text_items.h"

namespace cme {
namespace {

struct IntegerCase {
  const char* typed;
  std::int64_t value;
};

TEST(TextItems, FirstItemAsWholeNumber) {
  // Halves round to the even neighbour: 2.5 gives 2, but 3.5 gives 4. A number beyond 64 bits
  // takes the nearest limit, while the words inf and nan give 0.
  const IntegerCase cases[] = {
      {"", 0},          {"   ", 0},      {" \t 20", 20},    {"20", 20},
      {"-7", -7},       {"2.5", 2},      {"3.5", 4},        {"-2.5", -2},
      {"0.5", 0},       {"1.5", 2},      {"2.4999", 2},     {"abc", 0},
      {"12abc", 12},    {"7, 9", 7},     {",9", 0},         {"+15", 15},
      {".5", 0},        {"1e2", 100},    {"\"42\"", 42},    {"x12", 0},
      {"1e400", std::numeric_limits<std::int64_t>::max()},
      {"-1e400", std::numeric_limits<std::int64_t>::min()},
      {"inf", 0},       {"nan", 0},      {"0x10", 0},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(FirstIntegerItem(c.typed), c.value) << "typed: [" << c.typed << "]";
  }
}

struct TextCase {
  const char* typed;
  const char* item;
};

TEST(TextItems, FirstItemAsText) {
  // A closing quote does not end the item: "a,b"c gives a,bc, and only a comma outside quotes cuts
  // it.
  const TextCase cases[] = {
      {"", ""},
      {"castle", "castle"},
      {"castle, x", "castle"},
      {"  \tcastle", "castle"},
      {"castle   ", "castle"},
      {"\"a,b\"", "a,b"},
      {"\"  spaced name \"", "  spaced name "},
      {"\"a,b\",c", "a,b"},
      {"\"castle\"  ", "castle"},
      {"\"abc\" , def", "abc"},
      {"\"a,b\"c ", "a,bc"},
      {"my level.cbm", "my level.cbm"},
      {"../maps/level", "../maps/level"},
      {",castle", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(FirstTextItem(c.typed), c.item) << "typed: [" << c.typed << "]";
  }
}

}  // namespace
}  // namespace cme
