/*
 * Checks the status panel's number formatting and the three writers that draw it on a terminal.
 * The formatting tests compare each number with a literal text, and floats also with what snprintf
 * gives. The drawing tests run a writer under ScreenAfter, which yields a Screen, then compare
 * rows, colours and the final cursor position, all counted from 1. The last two show that a redraw
 * leaves old characters in place and that drawing live values makes no allocation.
 */
#include "status/status_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "platform/console_writer.h"
#include "support/allocation_watch.h"
#include "support/pty_screen.h"

namespace cme {
namespace {

using test::BLACK;
using test::BRIGHT_CYAN;
using test::BRIGHT_GREEN;
using test::CellAt;
using test::RowText;
using test::Screen;
using test::ScreenAfter;
using test::WHITE;

// The widening to double is the one a variadic call makes anyway; %.7g then rounds to seven
// significant digits and drops trailing zeros.
std::string PrintfText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  return text;
}

TEST(FloatText, IsTheCLibrarysSevenDigitFormOfTheWidenedFloat) {
  struct Case {
    float value;
    const char* text;
  };
  // The pairs sit on both sides of the points where %g changes form: 0.0001 stays plain but 1e-05
  // takes an exponent, and 9999999 stays plain but 1e7 becomes 1e+07. Rounding can also shorten a
  // value: -359.99997 to seven digits is -360.0000, printed as -360.
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {750.0f, "750"},
      {0.1f, "0.1"},
      {-25.0f, "-25"},
      {1e-05f, "1e-05"},
      {0.0001f, "0.0001"},
      {335.0001f, "335.0001"},
      {9999999.0f, "9999999"},
      {1e7f, "1e+07"},
      {123456789.0f, "1.234568e+08"},
      {3.7e-12f, "3.7e-12"},  // a roll decayed towards zero
      {-359.99997f, "-360"},
      {std::numeric_limits<float>::max(), "3.402823e+38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298e-45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(floatText(c.value), PrintfText(c.value));
    EXPECT_EQ(floatText(c.value), c.text);
    char buffer[NUMBER_TEXT_SIZE];
    // The buffer form returns the number of characters written, so the string is built from that
    // length and needs no terminating zero.
    EXPECT_EQ(std::string(buffer, floatText(c.value, buffer)), c.text);
  }
}

TEST(IntText, IsPlainDecimalWithItsSign) {
  struct Case {
    std::int64_t value;
    const char* text;
  };
  // The smallest value has a magnitude one above the largest, so code that negated it before
  // taking digits would overflow.
  const Case cases[] = {
      {0, "0"},
      {511, "511"},
      {-7, "-7"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(intText(c.value), c.text);
    char buffer[NUMBER_TEXT_SIZE];
    EXPECT_EQ(std::string(buffer, intText(c.value, buffer)), c.text);
  }
}

// The two texts are cut to their first 4 and 3 characters, 1.23 and -92, and the returned lengths
// are the cut ones. The eighth character must still be #, which shows that not even a terminating
// zero is written past the span.
TEST(NumberText, ASmallBufferGetsTheBeginningAndNothingBeyondIt) {
  char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  EXPECT_EQ(floatText(123456789.0f, std::span<char>(buffer, 4)), 4u);
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
  EXPECT_EQ(intText(-9223372036854775807 - 1, std::span<char>(buffer + 4, 3)), 3u);
  EXPECT_EQ(std::string(buffer, 8), "1.23-92#");
}

// Everything the panel wrote, in the colour given, and nothing else.
void ExpectRowInColour(const Screen& screen, int row, const std::string& text, int colour) {
  SCOPED_TRACE("row " + std::to_string(row));
  EXPECT_EQ(RowText(screen, row), text);
  for (int c = 1; c <= static_cast<int>(text.size()); ++c) {
    // Blanks are not checked for colour, so a writer may either print them or move the cursor
    // across them.
    if (text[static_cast<std::size_t>(c - 1)] == ' ') continue;
    EXPECT_EQ(CellAt(screen, row, c).foreground, colour) << "column " << c;
    EXPECT_EQ(CellAt(screen, row, c).background, BLACK) << "column " << c;
  }
}

// The table has one entry for each row from 10 to 29, so row r is compared with entry r - 10; the
// empty entries are rows 13, 17 and 24. A line added to the help moves the final cursor row as
// well as the loop's end.
TEST(KeyHelp, FillsRowsTenToTwentyNineInBrightCyanLeavingThreeRowsBlank) {
  const Screen screen = ScreenAfter([] { writeKeyHelp(); });
  const char* const rows[] = {
      "F1: NUEVO MAPA",
      "F2: CARGAR MAPA",
      "F3: GUARDAR MAPA",
      "",
      "WASD: MOVER",
      "EC: ARRIBA/ABAJO",
      "CURSORES: GIRAR 360 GRADOS",
      "",
      "INSERT: INSERTA UN CUBO EN LA POSICION DE LA CAMARA",
      "DELETE: BORRAR EL CUBO DELANTE DE LA CAMARA",
      "MAS   : CAMBIA LA TEXTURA A LA CARA (SUBE)",
      "MENOS : CAMBIA LA TEXTURA A LA CARA (BAJA)",
      "1-2   : RANGO DE REPETICION DE LA TEXTURA EN 'Y'",
      "3-4   : RANGO DE REPETICION DE LA TEXTURA EN 'X'",
      "",
      "TAB  : COGE LOS PARAMETROS DE LA CARA SELECCIONADA",
      "ENTER: PEGA LOS PARAMETROS A  LA CARA SELECCIONADA",
      "P: ACTIVA LA POSICION DE INICIO",
      "Q: DETECCION DE COLISIONES",
      "L: ALINEAR CAMARA AL GRID DEL CUBO",
  };
  for (int row = 1; row <= 9; ++row) EXPECT_EQ(RowText(screen, row), "") << "row " << row;
  for (int row = 10; row <= 29; ++row) ExpectRowInColour(screen, row, rows[row - 10], BRIGHT_CYAN);
  EXPECT_EQ(screen.cursorRow, 30);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_TRUE(screen.unknown.empty());
}

TEST(MapInfo, ShowsBoundsAndStartPositionOnRowsSixToEightInLightGrey) {
  struct Case {
    std::int64_t maxX, maxY, maxZ;
    StartPosition start;
    const char *dimensions, *origin, *angles;
  };
  // The second case gives each bound and each angle its own value, so swapped arguments would
  // show, which the equal numbers of the first case would hide. It also covers zero and negative
  // numbers.
  const Case cases[] = {
      {15, 15, 15, {150, 150, 150, 0, 0, 0},
       "Dimensiones: 15,15,15", "Origen XYZ : 150,150,150", "Pan,Til,Rol: 0,0,0"},
      {31, 7, 0, {-250, 0, -5, -90, -45, -180},
       "Dimensiones: 31,7,0", "Origen XYZ : -250,0,-5", "Pan,Til,Rol: -90,-45,-180"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    const Screen screen = ScreenAfter([&] { writeMapInfo(c.maxX, c.maxY, c.maxZ, c.start); });
    ExpectRowInColour(screen, 6, c.dimensions, WHITE);
    ExpectRowInColour(screen, 7, c.origin, WHITE);
    ExpectRowInColour(screen, 8, c.angles, WHITE);
    EXPECT_EQ(screen.cursorRow, 9);
    EXPECT_EQ(screen.cursorColumn, 1);
  }
}

// Pads to column - 1 characters so that text appended next starts at that column, counted from 1.
// X:1234.5 padded for column 15 becomes 14 characters long. A text already longer than that would
// be cut.
std::string Padded(std::string text, std::size_t column) {
  text.resize(column - 1, ' ');
  return text;
}

TEST(LiveValues, ShowCameraFrameRateAndPointerOnRowsOneToFiveInBrightGreen) {
  Camera camera;
  camera.x = 1234.5f;
  camera.y = -25.0f;
  camera.z = 0.1f;
  camera.pan = 335.0001f;
  camera.tilt = 0.0f;
  camera.roll = 3.7e-12f;
  MouseLook mouse;
  mouse.pointerX = 511;
  mouse.pointerY = 383;
  const Screen screen = ScreenAfter([&] { writeLiveValues(camera, 60, mouse); });
  // The first row holds four fields at fixed columns: X at 1, Y at 15, Z at 30 and FPS at 45.
  const std::string first =
      Padded(Padded(Padded("X:1234.5", 15) + "Y:-25", 30) + "Z:0.1", 45) + "FPS:60";
  ExpectRowInColour(screen, 1, first, BRIGHT_GREEN);
  ExpectRowInColour(screen, 2, "PAN:335.0001", BRIGHT_GREEN);
  ExpectRowInColour(screen, 3, "TIL:0", BRIGHT_GREEN);
  ExpectRowInColour(screen, 4, "ROL:3.7e-12", BRIGHT_GREEN);
  ExpectRowInColour(screen, 5, "MOUSE:511 383", BRIGHT_GREEN);
  EXPECT_EQ(screen.cursorRow, 6);
  EXPECT_EQ(screen.cursorColumn, 1);
}

// Nothing clears a row: a value whose text got shorter leaves the end of
// the longer one behind it.
TEST(LiveValues, AShorterValueLeavesTheTailOfTheLongerOne) {
  Camera camera;
  camera.x = 1234.5f;
  MouseLook mouse;
  mouse.pointerX = 1023;
  mouse.pointerY = 767;
  Screen screen = ScreenAfter([&] { writeLiveValues(camera, 100, mouse); });
  camera.x = 5.0f;
  mouse.pointerX = 511;
  mouse.pointerY = 383;
  // The second output is replayed onto the same Screen, so it lands on top of the first. X:5
  // covers three characters of X:1234.5 and gives X:5234.5, 99 over 100 gives 990, and 511 383
  // over 1023 767 leaves the last 7.
  Replay(screen, test::CaptureTerminalOutput([&] { writeLiveValues(camera, 99, mouse); }));
  EXPECT_EQ(RowText(screen, 1).substr(0, 9), "X:5234.5 ");
  // Offset 44 is column 45, where the FPS field starts.
  EXPECT_EQ(RowText(screen, 1).substr(44), "FPS:990");
  EXPECT_EQ(RowText(screen, 5), "MOUSE:511 3837");
}

TEST(LiveValues, AFrameOfThePanelAllocatesNothing) {
  Camera camera;
  camera.x = -123456.7f;
  camera.roll = 1e-30f;
  MouseLook mouse;
  // Starts at 1 so that the test fails if the lambda never runs.
  std::size_t counted = 1;
  test::CaptureTerminalOutput([&] {
    // Watching starts and stops inside the lambda, which keeps the allocations of the capture
    // itself out of the count.
    test::StartWatchingAllocations();
    writeLiveValues(camera, 987654321, mouse);
    // This text has 21 characters, more than common std::string implementations hold without
    // allocating, so a copy into a string would be counted.
    PrintAt(7, 6, 1, "Dimensiones: 15,15,15");
    counted = test::StopWatchingAllocations().count;
  });
  EXPECT_EQ(counted, 0u);
}

}  // namespace
}  // namespace cme
