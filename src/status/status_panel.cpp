/*
 * Formats numbers and labels into a text panel at fixed rows and columns of the terminal. The map
 * information, key help and live values are each gathered in a PrintBatch, which reaches the
 * terminal through one FlushPrints at the end. The first two also leave a record in a shared
 * static, from which rewritePanel can draw them again; live values are handed in afresh each time.
 * Load errors are printed at once and not recorded, so a redraw does not bring them back.
 */
#include "status/status_panel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/console_writer.h"
#include "platform/terminal.h"

namespace cme {
namespace {

// One panel line, built on the stack. Longer than any line the panel
// writes; anything beyond it would be cut, never written past the end.
class Line {
 public:
  // Cuts the part to the room left: with 90 of the 96 bytes used, a part of 10 gives 6. So length_
  // never passes the buffer size and the subtraction cannot wrap round.
  Line& Add(std::string_view part) {
    const std::size_t n = std::min(part.size(), sizeof text_ - length_);
    std::memcpy(text_ + length_, part.data(), n);
    length_ += n;
    return *this;
  }
  // The formatter writes straight into the unused tail and returns what it stored, so a number is
  // cut by the same limit as text.
  Line& AddFloat(float value) {
    length_ += floatText(value, std::span<char>(text_ + length_, sizeof text_ - length_));
    return *this;
  }
  Line& AddInt(std::int64_t value) {
    length_ += intText(value, std::span<char>(text_ + length_, sizeof text_ - length_));
    return *this;
  }
  // The view points into this Line, and callers use temporaries that end with their statement,
  // before FlushPrints. The batch must therefore hold the characters, not the view.
  void Print(PrintBatch& batch, std::int64_t colour, std::int64_t row, std::int64_t column) const {
    PrintAt(batch, colour, row, column, std::string_view(text_, length_));
  }

 private:
  // Left uninitialised and without a terminator: only the first length_ bytes mean anything.
  char text_[96];
  std::size_t length_ = 0;
};

struct HelpLine {
  std::int64_t row;
  std::string_view text;
};

// Rows 13, 17 and 24 stay empty.
constexpr HelpLine KEY_HELP[] = {
    {10, "F1: NUEVO MAPA"},
    {11, "F2: CARGAR MAPA"},
    {12, "F3: GUARDAR MAPA"},
    {14, "WASD: MOVER"},
    {15, "EC: ARRIBA/ABAJO"},
    {16, "CURSORES: GIRAR 360 GRADOS"},
    {18, "INSERT: INSERTA UN CUBO EN LA POSICION DE LA CAMARA"},
    {19, "DELETE: BORRAR EL CUBO DELANTE DE LA CAMARA"},
    {20, "MAS   : CAMBIA LA TEXTURA A LA CARA (SUBE)"},
    {21, "MENOS : CAMBIA LA TEXTURA A LA CARA (BAJA)"},
    {22, "1-2   : RANGO DE REPETICION DE LA TEXTURA EN 'Y'"},
    {23, "3-4   : RANGO DE REPETICION DE LA TEXTURA EN 'X'"},
    {25, "TAB  : COGE LOS PARAMETROS DE LA CARA SELECCIONADA"},
    {26, "ENTER: PEGA LOS PARAMETROS A  LA CARA SELECCIONADA"},
    {27, "P: ACTIVA LA POSICION DE INICIO"},
    {28, "Q: DETECCION DE COLISIONES"},
    {29, "L: ALINEAR CAMARA AL GRID DEL CUBO"},
};

// Returns the count copied, which is less than `length` when `out` is too small; no terminator is
// added.
std::size_t CopyOut(const char* text, std::size_t length, std::span<char> out) {
  const std::size_t n = std::min(length, out.size());
  std::memcpy(out.data(), text, n);
  return n;
}

// What the rows written once (map information, key help) last showed, so
// that the whole panel can be drawn again after the shell wrote over it.
struct WrittenOnce {
  bool keyHelp = false;
  bool mapInfo = false;
  std::int64_t maxX = 0, maxY = 0, maxZ = 0;
  StartPosition start;
};

WrittenOnce& Written() {
  static WrittenOnce written;
  return written;
}

}  // namespace

// Seven significant digits without trailing zeros, in exponent form from 1e7 on: 0.5 gives "0.5",
// 12345678 gives "1.234568e+07".
std::size_t floatText(float value, std::span<char> out) {
  char text[NUMBER_TEXT_SIZE];
  const int n = std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  if (n < 0) return 0;
  // snprintf returns the length it wanted, even if the text was cut, so the count is held to what
  // the buffer contains before its terminator.
  return CopyOut(text, std::min(static_cast<std::size_t>(n), sizeof text - 1), out);
}

std::size_t intText(std::int64_t value, std::span<char> out) {
  char text[NUMBER_TEXT_SIZE];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return CopyOut(text, static_cast<std::size_t>(result.ptr - text), out);
}

std::string floatText(float value) {
  char text[NUMBER_TEXT_SIZE];
  // The array becomes a span, which picks the overload above; that call fills `text` before the
  // string constructor reads it.
  return std::string(text, floatText(value, text));
}

std::string intText(std::int64_t value) {
  char text[NUMBER_TEXT_SIZE];
  return std::string(text, intText(value, text));
}

void writeKeyHelp() {
  Written().keyHelp = true;
  PrintBatch batch;
  for (const HelpLine& line : KEY_HELP) PrintAt(batch, HELP_ATTR, line.row, 1, line.text);
  FlushPrints(batch);
}

// Any other result prints nothing. Rows 15 and 16 also belong to the key help.
void writeLoadError(MapLoadResult result) {
  if (result == LoadUnreadable) PrintAt(INFO_ATTR, 15, 1, "Error leyendo mapa");
  if (result == LoadNotCubeMap) PrintAt(INFO_ATTR, 16, 1, "Mapa incorrecto");
}

void writeMapInfo(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ,
                  const StartPosition& start) {
  WrittenOnce& written = Written();
  written.mapInfo = true;
  written.maxX = maxX;
  written.maxY = maxY;
  written.maxZ = maxZ;
  written.start = start;
  PrintBatch batch;
  Line().Add("Dimensiones: ").AddInt(maxX).Add(",").AddInt(maxY).Add(",").AddInt(maxZ)
      .Print(batch, INFO_ATTR, 6, 1);
  Line().Add("Origen XYZ : ").AddInt(start.originX).Add(",").AddInt(start.originY).Add(",")
      .AddInt(start.originZ).Print(batch, INFO_ATTR, 7, 1);
  Line().Add("Pan,Til,Rol: ").AddInt(start.pan).Add(",").AddInt(start.tilt).Add(",")
      .AddInt(start.roll).Print(batch, INFO_ATTR, 8, 1);
  FlushPrints(batch);
}

void writeLiveValues(const Camera& camera, std::int64_t fps, const MouseLook& mouse) {
  // The eight lines go to the terminal in one write.
  PrintBatch batch;
  Line().Add("X:").AddFloat(camera.x).Print(batch, LIVE_ATTR, 1, 1);
  // X has columns 1 to 14, which leaves 12 characters after its label before Y begins.
  Line().Add("Y:").AddFloat(camera.y).Print(batch, LIVE_ATTR, 1, 15);
  Line().Add("Z:").AddFloat(camera.z).Print(batch, LIVE_ATTR, 1, 30);
  Line().Add("FPS:").AddInt(fps).Print(batch, LIVE_ATTR, 1, 45);
  Line().Add("PAN:").AddFloat(camera.pan).Print(batch, LIVE_ATTR, 2, 1);
  Line().Add("TIL:").AddFloat(camera.tilt).Print(batch, LIVE_ATTR, 3, 1);
  Line().Add("ROL:").AddFloat(camera.roll).Print(batch, LIVE_ATTR, 4, 1);
  Line().Add("MOUSE:").AddInt(mouse.pointerX).Add(" ").AddInt(mouse.pointerY)
      .Print(batch, LIVE_ATTR, 5, 1);
  FlushPrints(batch);
}

void rewritePanel(const Camera& camera, std::int64_t fps, const MouseLook& mouse) {
  // A copy, because writeMapInfo assigns to the shared record while still reading its `start`
  // argument.
  const WrittenOnce written = Written();
  ErasePanelRows();
  // The flags keep rows that were never written from appearing, such as dimensions of 0,0,0 before
  // any map information.
  if (written.mapInfo) writeMapInfo(written.maxX, written.maxY, written.maxZ, written.start);
  if (written.keyHelp) writeKeyHelp();
  writeLiveValues(camera, fps, mouse);
}

}  // namespace cme
