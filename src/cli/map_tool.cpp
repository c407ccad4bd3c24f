/*
 * Runs the command line of a tool that inspects, checks, converts, draws, edits and cuts map
 * files. RunMapTool takes the first argument as the command and hands the rest to that command's
 * function, which parses them, loads its input, does the work in memory and writes the output near
 * its end. Problems travel upwards as exit statuses: helpers fill in a reason, and Usage or
 * Failure prints it and gives the number to return. The map loader, the report filled by Describe
 * and the argument parsers are shared between commands.
 */
#include "cli/map_tool.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/map_export.h"
#include "export/map_import.h"
#include "edit/edit_commands.h"
#include "edit/map_document.h"
#include "edit/region_ops.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "platform/image.h"
#include "platform/offscreen_gl.h"
#include "render/map_pictures.h"
#include "render/scene_renderer.h"
#include "platform/paths.h"
#include "render/texture_files.h"
#include "world/cell_box.h"
#include "world/face_geometry.h"
#include "world/map_file.h"
#include "world/recovery_store.h"

namespace cme {
namespace {

// Printed after the message of a usage error, and by --help in front of HELP. It ends with its own
// newline, so the code that prints it adds none.
constexpr const char* USAGE =
    "Usage: cbm info [--json] MAP\n"
    "       cbm check MAP\n"
    "       cbm export [--scale METRES] MAP OUT   (OUT ends in .glb, .gltf, .obj or .vox)\n"
    "       cbm import [--palette FILE] IN.vox OUT.cbm\n"
    "       cbm import --heightmap --height N [--top BANDS] [--sides BANDS] IN.png|IN.bmp OUT.cbm\n"
    "       cbm render [--view start|overview] [--size WxH|N] MAP OUT.png\n"
    "       cbm recover [MAP]\n"
    "       cbm edit MAP OUT OPERATION...   (OPERATIONs as below, one after another)\n"
    "       cbm edit ... fill|walls BOX [--texture N] [--repeat XxY]\n"
    "       cbm edit ... paint BOX [--facing SIDE] [--texture N] [--repeat XxY]\n"
    "       cbm edit ... clear BOX\n"
    "       cbm edit ... replace BOX --from N [--texture N]\n"
    "       cbm edit ... paste FILE.cbm at I,J,K [--turn N] [--mirror x|z]\n"
    "       cbm cut MAP BOX OUT.cbm\n"
    "       cbm --help | --version\n";

// Printed only by --help, directly after USAGE; the empty first line separates the two. The ranges
// and defaults in this text are typed by hand, so a changed limit or default in the code must be
// changed here too.
constexpr const char* HELP =
    "\n"
    "  info     bounds, cells, solid cells, start position and angles, the textures\n"
    "           of the faces the editor draws, file size, and anything unusual;\n"
    "           --json gives the same as one JSON object\n"
    "  check    exit status 0 when the editor loads the map as written, 1 with the\n"
    "           reason on standard error when it refuses it or the file ends early\n"
    "  export   the faces the editor draws, with their textures and repetitions,\n"
    "           as glTF 2.0 (.glb with the pictures inside, .gltf with a .bin and\n"
    "           PNG files beside it) or OBJ (with an .mtl and PNG files beside it);\n"
    "           +y is up and one cell is 1 m unless --scale gives the metres per\n"
    "           cell; the earlier files of the same name are replaced only when\n"
    "           every file of the export was written; .vox gives the solid cells\n"
    "           as MagicaVoxel models, each texture's mean colour in the palette\n"
    "  import   a MagicaVoxel model (.vox; z up becomes y up, one voxel one cell,\n"
    "           each colour the texture of nearest mean colour, or as --palette\n"
    "           FILE gives: lines \"INDEX TEXTURE\"), or with --heightmap a grey\n"
    "           picture whose white is N cells high; BANDS is TEX:PERCENT,...,TEX\n"
    "           (top faces by the column's height, default 4:60,16:85,12; sides by\n"
    "           the cell's own height, default 3:60,16:85,12)\n"
    "  render   a PNG picture of the map, drawn by the editor's own renderer without\n"
    "           a window: --view start (the default) is what the editor shows at the\n"
    "           map's start with the overlay hidden (F4); --view overview is the\n"
    "           whole map from above at an angle; --size WxH (or N for N x N),\n"
    "           1024x768 unless given\n"
    "  recover  the editor's recovery files of MAP (beside it and in the per-user\n"
    "           folder), newest first, and which editor has MAP open; without MAP\n"
    "           every recovery file in the working folder and the per-user folder\n"
    "  edit     the editor's region operations on MAP, in the order given, written\n"
    "           to OUT (which may be MAP) only when every one succeeded; BOX is\n"
    "           I,J,K:I,J,K, two corner cells in any order, wholly inside the grid;\n"
    "           fill makes every cell of the box solid, walls only its outer\n"
    "           shell, clear empties it, paint sets the faces of its solid cells\n"
    "           (--facing SIDE: only those facing +x, +y, +z, or with a minus sign\n"
    "           the opposite way), each face with texture --texture N (0 to 24,\n"
    "           default 0) and repeats --repeat XxY (0 to 255 each, default 1x1);\n"
    "           replace gives every face of its solid cells with texture --from N\n"
    "           the texture --texture N, repeats kept; paste writes the cells of\n"
    "           the map FILE.cbm (a whole map, empty cells too) with its low corner\n"
    "           at cell I,J,K, after --turn N quarter turns about the vertical axis\n"
    "           (0 to 3; +x goes to -z) and --mirror x or z, applied in the order\n"
    "           given; its cells outside the grid are left out and counted. The\n"
    "           start position is kept\n"
    "  cut      the cells of BOX of MAP as a map file of their own (a prefab for\n"
    "           paste), the box's low corner its cell 0,0,0, the start position at\n"
    "           the centre of its middle cell with MAP's start angles\n"
    "\n"
    "Exit status: 0 done; 1 a file that cannot be read or written, or in edit and\n"
    "cut a bad box or number or a box outside the grid; 2 a usage error.\n"
    "Textures are read from ./Textures, else from the installed data folder.\n";

// Gives the exit status back so that a caller can report and leave in one statement: return
// Usage(err, ...).
int Usage(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "cbm: %s\n%s", problem.c_str(), USAGE);
  return 2;
}

// The counterpart of Usage for a problem with a file or a value: one line without the usage text,
// and status 1. The middle part is normally a file name, but edit and cut also pass the operation
// or box as typed.
int Failure(std::FILE* err, const std::string& file, const std::string& reason) {
  std::fprintf(err, "cbm: %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

// The file name without its folder and its last ending.
std::string BaseNameOf(const std::string& path) {
  // Only the last ending goes: "out/tower.v2.glb" gives "tower.v2". A dot in first place does not
  // count as an ending, so ".glb" stays whole, and an empty name becomes "map".
  std::string name = FileNameOfPath(path);
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::string("map") : name;
}

// Reads the map as the editor's reader does. False with the reason.
bool LoadMap(const std::string& name, CubeMap& map, StartPosition& start, std::string& reason) {
  // Each known status either succeeds or sets a reason and returns; a value that matches no case
  // leaves the switch and gets the general reason below it.
  switch (ReadMapFile(name, map, start)) {
    case MapFileStatus::Ok:
      return true;
    case MapFileStatus::Missing:
      reason = "no such file";
      return false;
    case MapFileStatus::Empty:
      reason = "the file is empty";
      return false;
    case MapFileStatus::Folder:
      reason = FileReadProblem(FileReadStatus::Folder);
      return false;
    case MapFileStatus::NoPermission:
      reason = FileReadProblem(FileReadStatus::NoPermission);
      return false;
    case MapFileStatus::NotRegular:
      reason = FileReadProblem(FileReadStatus::NotRegular);
      return false;
    case MapFileStatus::Unreadable:
      reason = FileReadProblem(FileReadStatus::Unreadable);
      return false;
    case MapFileStatus::NotCubeMap:
      reason = "not a cube map file (it does not begin with \"CBM1\")";
      return false;
    case MapFileStatus::NoMemory:
      reason = "its grid does not fit in the memory";
      return false;
    case MapFileStatus::BadBounds: {
      // The status alone does not carry the refused numbers, so the header is read and decoded a
      // second time just to quote them in the message.
      std::vector<std::uint8_t> bytes;
      std::uint64_t length = 0;
      MapHeader header;
      ReadFileBytes(name, MAP_HEADER_SIZE, bytes, length);
      DecodeMapHeader(bytes, header);
      reason = "its bounds " + std::to_string(header.maxX) + ", " + std::to_string(header.maxY) +
               ", " + std::to_string(header.maxZ) + " are refused (each must be 0 to " +
               std::to_string(MAX_MAP_BOUND) + ", the grid at most " +
               std::to_string(MAX_MAP_CELLS) + " cells)";
      return false;
    }
  }
  // Reached only when the status matched none of the cases above.
  reason = "cannot be read";
  return false;
}

// Fills the map's part of a report in one pass over the grid. The counters are added to, not set,
// so the report must be new or reset before the call; the file's name and sizes are left to
// InspectMapFile.
void Describe(const CubeMap& map, const StartPosition& start, MapReport& report) {
  report.maxX = map.maxX;
  report.maxY = map.maxY;
  report.maxZ = map.maxZ;
  report.cellCount = static_cast<std::int64_t>(map.cells.size());
  report.originX = start.originX;
  report.originY = start.originY;
  report.originZ = start.originZ;
  report.pan = start.pan;
  report.tilt = start.tilt;
  report.roll = start.roll;
  for (std::int64_t i = 0; i <= map.maxX; ++i) {
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        const CubeCell& cell = CellAt(map, i, j, k);
        // Empty cells are skipped before their faces are looked at, so texture numbers left in
        // them are counted nowhere.
        if (cell.solid == 0) continue;
        // A cell can be filled and still not be shown. Those cells are tallied by the value of
        // their solid byte, which lets Unusual list the values, and they stay out of solidCells.
        if (!CellShown(cell)) {
          ++report.oddSolidCells;
          ++report.oddSolidValues[cell.solid];
        } else {
          ++report.solidCells;
        }
        // Slots run from 0 to 5 here, while the facing of a paint operation uses 1 to 6 with 0 for
        // all.
        for (std::int64_t slot = 0; slot < 6; ++slot) {
          const std::uint16_t texture = cell.faces[slot].texture;
          // Counted for every filled cell, whether or not the face can be seen, so this number may
          // be larger than the faces with such textures in texturesDrawn.
          if (texture >= EXPORT_TEXTURES) ++report.texturesAbove24;
          // A face counts as drawn only if its cell is shown and FaceShown accepts it. Exports and
          // pictures take their list of needed textures from the counts made here.
          if (CellShown(cell) && FaceShown(map, i, j, k, slot)) {
            ++report.facesDrawn;
            ++report.texturesDrawn[texture];
          }
        }
      }
    }
  }
}

// What is unusual about the file, one sentence each.
std::vector<std::string> Unusual(const MapReport& r) {
  // Both output forms of info use these sentences, so text and JSON agree. An empty list means
  // that nothing was found; the first two notes exclude each other, since a file cannot be both
  // shorter and longer than expected.
  std::vector<std::string> notes;
  if (r.missingBytes > 0) {
    notes.push_back("the file is " + std::to_string(r.missingBytes) +
                    " bytes shorter than its header implies (" + std::to_string(r.expectedSize) +
                    "): the missing cells load as empty");
  }
  if (r.extraBytes > 0) {
    notes.push_back("the file is " + std::to_string(r.extraBytes) +
                    " bytes longer than its header implies (" + std::to_string(r.expectedSize) +
                    "): the editor ignores them");
  }
  if (r.oddSolidCells > 0) {
    std::string values;
    // Builds a list of value and count, with a comma before every entry but the first: five cells
    // with byte 2 and one with byte 7 give "2 (5), 7 (1)".
    for (const auto& [value, count] : r.oddSolidValues) {
      values += (values.empty() ? "" : ", ") + std::to_string(value) + " (" +
                std::to_string(count) + ")";
    }
    notes.push_back(std::to_string(r.oddSolidCells) +
                    " cells have a solid byte other than 0 and 1: " + values +
                    "; they are not drawn but block the camera");
  }
  if (r.texturesAbove24 > 0) {
    notes.push_back(std::to_string(r.texturesAbove24) +
                    " faces of filled cells name a texture above 24; they are drawn untextured");
  }
  return notes;
}

// The casts to long long match the %lld formats, because the width behind std::int64_t differs
// between platforms and printf cannot check it.
void PrintText(const MapReport& r, std::FILE* out) {
  std::fprintf(out, "file:        %s, %llu bytes\n", r.file.c_str(),
               static_cast<unsigned long long>(r.fileSize));
  // The bounds are the last cell indices, so the sizes in brackets are one larger: bounds 9, 4, 9
  // print as 10 x 5 x 10 cells.
  std::fprintf(out, "bounds:      %lld, %lld, %lld (%lld x %lld x %lld cells)\n",
               static_cast<long long>(r.maxX), static_cast<long long>(r.maxY),
               static_cast<long long>(r.maxZ), static_cast<long long>(r.maxX + 1),
               static_cast<long long>(r.maxY + 1), static_cast<long long>(r.maxZ + 1));
  std::fprintf(out, "cells:       %lld\n", static_cast<long long>(r.cellCount));
  std::fprintf(out, "solid cells: %lld\n", static_cast<long long>(r.solidCells));
  std::fprintf(out, "start:       %lld, %lld, %lld\n", static_cast<long long>(r.originX),
               static_cast<long long>(r.originY), static_cast<long long>(r.originZ));
  std::fprintf(out, "angles:      pan %lld, tilt %lld, roll %lld\n",
               static_cast<long long>(r.pan), static_cast<long long>(r.tilt),
               static_cast<long long>(r.roll));
  std::fprintf(out, "faces drawn: %lld\n", static_cast<long long>(r.facesDrawn));
  std::fprintf(out, "%s\n", r.texturesDrawn.empty() ? "textures:    none" : "textures:    faces drawn");
  for (const auto& [texture, count] : r.texturesDrawn) {
    std::fprintf(out, "  %5lld: %lld\n", static_cast<long long>(texture),
                 static_cast<long long>(count));
  }
  const std::vector<std::string> notes = Unusual(r);
  std::fprintf(out, "%s\n", notes.empty() ? "unusual:     nothing" : "unusual:");
  for (const std::string& note : notes) std::fprintf(out, "  %s\n", note.c_str());
}

void PrintJson(const MapReport& r, std::FILE* out) {
  // The ordered kind of JSON object keeps the keys in the order they are added here; the plain
  // kind would sort them by name.
  nlohmann::ordered_json j;
  j["file"] = r.file;
  j["fileSize"] = r.fileSize;
  j["bounds"] = {r.maxX, r.maxY, r.maxZ};
  j["cells"] = r.cellCount;
  j["solidCells"] = r.solidCells;
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, while
  // the bare numbers of "bounds" above become an array.
  j["start"] = {{"x", r.originX}, {"y", r.originY}, {"z", r.originZ},
                {"pan", r.pan}, {"tilt", r.tilt}, {"roll", r.roll}};
  j["facesDrawn"] = r.facesDrawn;
  // Made an array explicitly, so that a map without drawn faces prints [] and not null. The object
  // of odd solid values further down is created as one for the same reason.
  nlohmann::ordered_json textures = nlohmann::ordered_json::array();
  for (const auto& [texture, count] : r.texturesDrawn) {
    textures.push_back({{"texture", texture}, {"faces", count}});
  }
  j["textures"] = textures;
  j["expectedSize"] = r.expectedSize;
  j["missingBytes"] = r.missingBytes;
  j["extraBytes"] = r.extraBytes;
  nlohmann::ordered_json odd = nlohmann::ordered_json::object();
  // JSON keys are strings, so the byte value is converted: five cells with byte 2 give "2": 5.
  for (const auto& [value, count] : r.oddSolidValues) odd[std::to_string(value)] = count;
  j["oddSolidCells"] = r.oddSolidCells;
  j["oddSolidValues"] = odd;
  j["texturesAbove24"] = r.texturesAbove24;
  j["unusual"] = Unusual(r);
  std::fprintf(out, "%s\n", j.dump(2).c_str());
}

// Materials of an export: one per texture 0..24 with faces, and one for
// all faces naming a texture above 24.
std::size_t MaterialCount(const MapReport& report) {
  // Drawn faces with textures 3, 7, 40 and 90 give two numbered materials and one shared by 40 and
  // 90, so the result is 3.
  std::size_t count = 0;
  bool untextured = false;
  for (const auto& [texture, faces] : report.texturesDrawn) {
    if (texture < EXPORT_TEXTURES) {
      ++count;
    } else {
      untextured = true;
    }
  }
  return count + (untextured ? 1 : 0);
}

// The picture of texture `index` from the editor's texture lookup, RGBA top
// row first; empty when the file is missing or cannot be decoded.
TextureImage LoadTexture(std::int64_t index) {
  TextureImage texture;
  Image image;
  // A failure returns the picture as it was created, without pixels; callers notice this through
  // Present() or the colour's present flag and carry on without the texture.
  if (!LoadBmpImage(FindTextureFile(index), image)) return texture;
  texture.width = ImageWidth(image);
  texture.height = ImageHeight(image);
  // Four bytes per pixel, sized in full beforehand, so the pointer below can walk through the
  // buffer without further checks as long as both loops cover exactly width times height pixels.
  texture.rgba.resize(static_cast<std::size_t>(texture.width * texture.height) * 4);
  std::uint8_t* p = texture.rgba.data();
  for (std::int64_t y = 0; y < texture.height; ++y) {
    for (std::int64_t x = 0; x < texture.width; ++x) {
      // The shifts put red first: 0x00FF8040 is stored as 255, 128, 64, and the fourth byte is set
      // to 255 so that the pixel is opaque.
      const std::uint32_t c = ImagePixel(image, x, y);  // 0xAARRGGBB; alpha unused
      *p++ = static_cast<std::uint8_t>(c >> 16);
      *p++ = static_cast<std::uint8_t>(c >> 8);
      *p++ = static_cast<std::uint8_t>(c);
      *p++ = 255;
    }
  }
  return texture;
}

int Info(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  bool json = false;
  std::vector<std::string> names;
  for (const std::string& arg : args) {
    // Options and the map may come in either order, because names are collected first and counted
    // after the loop.
    if (arg == "--json") {
      // The length test lets a single "-" pass as a file name; anything longer that starts with a
      // minus sign is taken for an option.
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(err, "unknown option " + arg + " for info");
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 1) return Usage(err, "info takes one map");
  MapReport report;
  std::string reason;
  // The whole inspection is done before anything is printed, so a refused map leaves standard
  // output empty.
  if (!InspectMapFile(names[0], report, reason)) return Failure(err, names[0], reason);
  if (json) {
    PrintJson(report, out);
  } else {
    PrintText(report, out);
  }
  return 0;
}

int Check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
    return Usage(err, "check takes one map");
  }
  MapReport report;
  std::string reason;
  if (!InspectMapFile(args[0], report, reason)) return Failure(err, args[0], reason);
  // A short file still loads, with its missing cells empty, so InspectMapFile succeeds and the
  // shortage has to be tested here. Surplus bytes do not fail the check, since the map they follow
  // is complete.
  if (report.missingBytes > 0) {
    return Failure(err, args[0],
                   "the file ends " + std::to_string(report.missingBytes) +
                       " bytes before its last cell record; the editor would load the missing "
                       "cells as empty");
  }
  std::fprintf(out, "%s: loads as written\n", args[0].c_str());
  return 0;
}

// Largest files the importers read.
constexpr std::size_t MAX_VOX_FILE_BYTES = std::size_t{512} << 20;
// Shifting by 20 turns the number into MiB; ReadInput shifts the limit back by 20 for its message,
// so a limit should be a whole number of MiB.
constexpr std::size_t MAX_PICTURE_FILE_BYTES = std::size_t{256} << 20;
constexpr std::size_t MAX_PALETTE_FILE_BYTES = std::size_t{1} << 20;

// Compares the ending without regard to case, so "A.VOX" counts. Export asks this before
// ExportFormatOf, because .vox takes a path of its own.
bool EndsWithVox(const std::string& name) {
  // Without this test the subtraction in the next statement would wrap for a name shorter than
  // four characters, and substr would throw.
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  // The detour through unsigned char is needed because std::tolower is undefined for negative
  // values, which a plain char holds for non-ASCII bytes on many platforms.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".vox";
}

// Reads a whole input file of at most `limit` bytes. False with the reason.
bool ReadInput(const std::string& name, std::size_t limit, std::vector<std::uint8_t>& bytes,
               std::string& reason) {
  std::uint64_t length = 0;
  // The length first, so that a file above the limit is refused unread.
  std::vector<std::uint8_t> none;
  // Asking for 0 bytes still gives the file's length. If this first look fails nothing is reported
  // yet; the real read below meets the problem again and names it.
  if (ReadFileBytes(name, 0, none, length) == FileReadStatus::Ok && length > limit) {
    reason = "the file is larger than " + std::to_string(limit >> 20) + " MiB";
    return false;
  }
  const FileReadStatus status = ReadFileBytes(name, limit, bytes, length);
  switch (status) {
    case FileReadStatus::Ok:
      break;
    case FileReadStatus::Missing:
    case FileReadStatus::Folder:
    case FileReadStatus::NoPermission:
    case FileReadStatus::NotRegular:
    case FileReadStatus::Unreadable:
      reason = FileReadProblem(status);
      return false;
    case FileReadStatus::NoMemory:
      reason = "does not fit in the memory";
      return false;
  }
  // Tested again because the file may have grown between the two reads; the bytes would then be
  // just its beginning.
  if (length > limit) {
    reason = "the file is larger than " + std::to_string(limit >> 20) + " MiB";
    return false;
  }
  // An empty file reads successfully, so it is refused here, and the decoders can count on at
  // least one byte.
  if (bytes.empty()) {
    reason = "the file is empty";
    return false;
  }
  return true;
}

// The mean colours of the textures the editor would load; a picture that
// cannot be read is noted on `err` and left out.
TextureColours LoadTextureColours(std::FILE* err, const char* missingNote) {
  // The result is indexed by texture number. The caller's note completes the message "texture N
  // ...", because a missing picture means white in an export but no match in an import.
  TextureColours colours;
  for (std::int64_t t = 0; t < EXPORT_TEXTURES; ++t) {
    // A picture that failed to load goes through MeanColour too; its entry comes back as not
    // present, which is what the test below looks for.
    colours[static_cast<std::size_t>(t)] = MeanColour(LoadTexture(t));
    if (!colours[static_cast<std::size_t>(t)].present) {
      std::fprintf(err, "cbm: %s: cannot be read; texture %lld %s\n", FindTextureFile(t).c_str(),
                   static_cast<long long>(t), missingNote);
    }
  }
  return colours;
}

// Counts shown cells only, as solidCells in the report does, so a filled cell with an odd solid
// byte is left out of the closing messages of export, import, edit and cut.
std::int64_t SolidCells(const CubeMap& map) {
  std::int64_t count = 0;
  for (const CubeCell& cell : map.cells) count += CellShown(cell) ? 1 : 0;
  return count;
}

int ExportVox(const std::string& mapName, const std::string& outName, std::FILE* out,
              std::FILE* err) {
  CubeMap map;
  StartPosition start;
  std::string reason;
  if (!LoadMap(mapName, map, start, reason)) return Failure(err, mapName, reason);
  // The colours of the whole texture set are read here, not just of those the map uses, so a
  // missing picture is noted even when no face names it.
  const TextureColours colours = LoadTextureColours(err, "is exported white");
  const std::vector<std::uint8_t> bytes = MapToVox(map, colours);
  // The model is built completely in memory before the output is touched, so a failure up to this
  // point leaves an earlier file as it was.
  if (!WriteFileReplacing(outName, bytes.data(), bytes.size(), reason)) {
    return Failure(err, outName, reason);
  }
  std::fprintf(out, "%s: %lld solid cells\n", outName.c_str(),
               static_cast<long long>(SolidCells(map)));
  return 0;
}

int ImportVox(const std::string& inName, const std::string& paletteName,
              const std::string& outName, std::FILE* out, std::FILE* err) {
  std::string reason;
  std::array<std::int64_t, 256> fixed;
  // −1 marks a colour index for which the palette file names no texture; texture 0 is a real
  // choice and cannot serve as the mark.
  fixed.fill(-1);
  if (!paletteName.empty()) {
    std::vector<std::uint8_t> text;
    // The parser runs only if the read succeeded, and either of them fills in the reason. A bad
    // palette is therefore reported under its own name, before the model is opened.
    if (!ReadInput(paletteName, MAX_PALETTE_FILE_BYTES, text, reason) ||
        !ParsePaletteFile(text, fixed, reason)) {
      return Failure(err, paletteName, reason);
    }
  }
  std::vector<std::uint8_t> bytes;
  VoxScene scene;
  if (!ReadInput(inName, MAX_VOX_FILE_BYTES, bytes, reason) ||
      !DecodeVoxFile(bytes, scene, reason)) {
    return Failure(err, inName, reason);
  }
  const std::array<bool, 256> used = UsedIndices(scene);
  bool byColour = false;
  // Looks for a colour index that the model uses but the palette file leaves open. With indices 1
  // and 7 in use and a palette line for 1 alone, index 7 makes this true. The loop starts at 1
  // because index 0 means an empty voxel in this format.
  for (std::size_t n = 1; n < 256; ++n) byColour = byColour || (used[n] && fixed[n] < 0);
  TextureColours colours;
  // The texture pictures are read only when a colour must be matched, so a palette that covers the
  // model also works where no pictures can be found.
  if (byColour) colours = LoadTextureColours(err, "is left out of the colour matching");
  PaletteTextures textures;
  if (!MatchPalette(scene.palette, colours, fixed, used, textures)) {
    return Failure(err, inName,
                   "no texture picture could be read to match its colours (give --palette)");
  }
  CubeMap map;
  StartPosition start;
  // From here on the two kinds of failure carry different names: a scene that cannot become a map
  // is the input's fault, a failed save belongs to the output.
  if (!VoxSceneToMap(scene, textures, map, start, reason)) return Failure(err, inName, reason);
  if (!SaveCubeMap(outName, map, start, reason)) return Failure(err, outName, reason);
  std::fprintf(out, "%s: %lld solid cells in %lld x %lld x %lld cells, from %zu placed models\n",
               outName.c_str(), static_cast<long long>(SolidCells(map)),
               static_cast<long long>(map.maxX + 1), static_cast<long long>(map.maxY + 1),
               static_cast<long long>(map.maxZ + 1), scene.placements.size());
  return 0;
}

// Expects options.height to be checked already, as Import does before the call. Input problems are
// reported under the picture's name, and nothing is written until the map is complete.
int ImportHeightmap(const std::string& inName, const HeightmapOptions& options,
                    const std::string& outName, std::FILE* out, std::FILE* err) {
  std::string reason;
  std::vector<std::uint8_t> bytes;
  HeightPicture picture;
  if (!ReadInput(inName, MAX_PICTURE_FILE_BYTES, bytes, reason) ||
      !DecodeHeightPicture(bytes, picture, reason)) {
    return Failure(err, inName, reason);
  }
  CubeMap map;
  StartPosition start;
  if (!HeightmapToMap(picture, options, map, start, reason)) return Failure(err, inName, reason);
  if (!SaveCubeMap(outName, map, start, reason)) return Failure(err, outName, reason);
  std::fprintf(out, "%s: %lld solid cells in %lld x %lld x %lld cells\n", outName.c_str(),
               static_cast<long long>(SolidCells(map)), static_cast<long long>(map.maxX + 1),
               static_cast<long long>(map.maxY + 1), static_cast<long long>(map.maxZ + 1));
  return 0;
}

int Import(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  bool heightmap = false;
  std::string paletteName;
  std::string height;
  HeightmapOptions options;
  std::vector<std::string> names;
  for (std::size_t n = 0; n < args.size(); ++n) {
    const std::string& arg = args[n];
    // One test covers the options that take a value, so each branch below can step to the next
    // argument without checking that it exists. A new option with a value must be added here as
    // well.
    const bool valued = arg == "--palette" || arg == "--height" || arg == "--top" || arg == "--sides";
    if (valued && n + 1 >= args.size()) return Usage(err, arg + " needs a value");
    std::string reason;
    if (arg == "--heightmap") {
      heightmap = true;
    } else if (arg == "--palette") {
      // The increment takes the value out of the loop; otherwise it would be read again as a file
      // name or an option.
      paletteName = args[++n];
    } else if (arg == "--height") {
      height = args[++n];
    } else if (arg == "--top" || arg == "--sides") {
      const std::string& value = args[++n];
      // The bands are parsed straight into the options, so a side that is not given keeps the
      // default that HeightmapOptions starts with.
      if (!ParseHeightBands(value, arg == "--top" ? options.top : options.sides, reason)) {
        return Usage(err, arg + " " + reason);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(err, "unknown option " + arg + " for import");
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 2) return Usage(err, "import takes an input file and an output map");
  if (!heightmap) {
    // The bands have defaults, so the options alone do not show whether --top or --sides was
    // typed; the arguments are searched for them instead. The height is kept as text and is simply
    // empty when it was not given.
    if (!height.empty() || args.end() != std::find_if(args.begin(), args.end(), [](const std::string& a) {
          return a == "--top" || a == "--sides";
        })) {
      return Usage(err, "--height, --top and --sides go with --heightmap");
    }
    return ImportVox(names[0], paletteName, names[1], out, err);
  }
  if (!paletteName.empty()) return Usage(err, "--palette goes with a .vox model");
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old value would look like a failure
  // of this number.
  errno = 0;
  options.height = std::strtoll(height.c_str(), &end, 10);
  // The empty text needs its own test, since strtoll then stops at the terminator just as after a
  // good number. A text such as "12x" stops at the x and is refused. The upper limit is one above
  // the largest bound because a bound is an index: N cells have the last index N − 1.
  if (height.empty() || *end != '\0' || errno != 0 || options.height < 1 ||
      options.height > MAX_MAP_BOUND + 1) {
    return Usage(err, "--heightmap needs --height N, the cells of white, 1 to " +
                          std::to_string(MAX_MAP_BOUND + 1));
  }
  return ImportHeightmap(names[0], options, names[1], out, err);
}

// Declared ahead because Export calls it above its definition.
int ExportTo(const std::string& mapName, const std::string& outName, ExportFormat format,
             double scale, std::FILE* out, std::FILE* err);

int Export(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  double scale = 1.0;
  std::vector<std::string> names;
  for (std::size_t n = 0; n < args.size(); ++n) {
    const std::string& arg = args[n];
    if (arg == "--scale") {
      if (n + 1 >= args.size()) return Usage(err, "--scale needs the metres per cell");
      const std::string& value = args[++n];
      char* end = nullptr;
      errno = 0;
      scale = std::strtod(value.c_str(), &end);
      // strtod also accepts "inf" and "nan". The finite test refuses both; a NaN would slip
      // through the comparison with 0, which is false for it.
      if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(scale) || scale <= 0) {
        return Usage(err, "--scale " + value + ": the metres per cell must be a number above 0");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(err, "unknown option " + arg + " for export");
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 2) return Usage(err, "export takes a map and an output file");
  const std::string& mapName = names[0];
  const std::string& outName = names[1];
  // Set only by ExportFormatOf. For a .vox name that call is skipped and the variable stays unset,
  // which is allowed because the .vox path below does not read it.
  ExportFormat format;
  const bool vox = EndsWithVox(outName);
  if (!vox && !ExportFormatOf(outName, format)) {
    return Failure(err, outName, "unknown format: the name must end in .glb, .gltf, .obj or .vox");
  }
  // The map, its pictures and its faces may not fit in the memory; that
  // is reported like any other failure of the output.
  try {
    // The .vox path receives no scale, so --scale is checked for a valid number but has no effect
    // on such an export.
    if (vox) return ExportVox(mapName, outName, out, err);
    return ExportTo(mapName, outName, format, scale, out, err);
  } catch (const std::bad_alloc&) {
    return Failure(err, outName, "not enough memory to export the map");
  }
}

int ExportTo(const std::string& mapName, const std::string& outName, ExportFormat format,
             double scale, std::FILE* out, std::FILE* err) {
  CubeMap map;
  StartPosition start;
  std::string reason;
  if (!LoadMap(mapName, map, start, reason)) return Failure(err, mapName, reason);

  TextureImages textures;
  MapReport report;
  // The report is made for its list of drawn textures, so only pictures that the export needs are
  // loaded, and for the face count in the closing message.
  Describe(map, start, report);
  for (const auto& [texture, count] : report.texturesDrawn) {
    // Numbers beyond the texture set have no picture and no slot in the array; indexing with them
    // would run past its end.
    if (texture >= EXPORT_TEXTURES) continue;
    textures[static_cast<std::size_t>(texture)] = LoadTexture(texture);
    // A missing picture is noted and the export goes on, so the exit status can still be 0.
    if (!textures[static_cast<std::size_t>(texture)].Present()) {
      std::fprintf(err, "cbm: %s: cannot be read; texture %lld is exported plain white\n",
                   FindTextureFile(texture).c_str(), static_cast<long long>(texture));
    }
  }

  ExportOptions options;
  options.metresPerCell = scale;
  options.baseName = BaseNameOf(outName);
  options.sourceName = mapName;
  options.generator = std::string("cbm ") + CME_VERSION;

  // All or nothing: every file of the export is written to a temporary
  // file beside its target, and the set replaces the earlier files (side
  // files first, the main file last) only once every file was written
  // whole and flushed; on a failure the temporary files are removed and the earlier
  // export stays as it was.
  struct PendingFiles {
    // The two lists run side by side: entry n of one belongs to entry n of the other, and the
    // error messages below depend on that. The destructor hands every entry to
    // AbandonReplacingFile on each way out of the function, including an exception that Export
    // catches.
    std::vector<FileReplacement> files;
    std::vector<std::string> paths;
    ~PendingFiles() {
      for (FileReplacement& file : files) AbandonReplacingFile(file);
    }
  } pending;
  const std::string folder = FolderOfPath(outName);
  ExportSink sink;
  sink.begin = [&](const std::string& name, bool main, std::string& error) {
    // The main file goes exactly where the user asked; side files are given by bare name and are
    // placed in the same folder. Path and record are added before the file is begun, so a file
    // that fails to begin can still be named.
    pending.paths.push_back(main ? outName : folder + name);
    pending.files.emplace_back();
    return BeginReplacingFile(pending.paths.back(), pending.files.back(), error);
  };
  sink.write = [&](const std::uint8_t* data, std::size_t size, std::string& error) {
    // Data goes to the file begun last, so the exporter must finish one file before it begins the
    // next.
    return ReplacementWrite(pending.files.back(), data, size, error);
  };
  if (!ExportMap(map, start, textures, format, options, sink, reason)) {
    // A file that failed names itself; a refused export names the output.
    const bool fileFailed = !pending.files.empty() && pending.files.back().handle < 0;
    return Failure(err, fileFailed ? pending.paths.back() : outName, reason);
  }
  // Every new file flushed to the disk before the first rename: a full disk
  // or a failing device shows here, while the earlier export is untouched.
  for (std::size_t n = 0; n < pending.files.size(); ++n) {
    if (!FlushReplacingFile(pending.files[n], reason)) {
      return Failure(err, pending.paths[n], reason);
    }
  }
  for (std::size_t n = 0; n < pending.files.size(); ++n) {
    // Files are put in place in the order in which they were begun, and this second loop starts
    // only after the first has flushed them all.
    if (!CommitReplacingFile(pending.files[n], reason)) {
      return Failure(err, pending.paths[n], reason);
    }
  }
  std::fprintf(out, "%s: %lld faces in %zu materials\n", outName.c_str(),
               static_cast<long long>(report.facesDrawn), MaterialCount(report));
  return 0;
}

// "WxH" or "N" (N x N), each 1 to MAX_PICTURE_SIDE.
constexpr std::int64_t MAX_PICTURE_SIDE = 16384;

bool ParseSide(std::string_view text, std::int64_t& side) {
  // Five digits are enough for the largest side, 16384, and they keep the sum far from overflow.
  // An empty text is refused here, which also catches a size such as "800x" with nothing after the
  // x.
  if (text.empty() || text.size() > 5) return false;
  side = 0;
  for (char c : text) {
    // Digits only, so signs and spaces are refused. The side may already hold part of the number
    // when false is returned, and callers must not use it then.
    if (c < '0' || c > '9') return false;
    side = side * 10 + (c - '0');
  }
  return side >= 1 && side <= MAX_PICTURE_SIDE;
}

bool ParsePictureSize(const std::string& text, std::int64_t& width, std::int64_t& height) {
  // Splits at the first x: "800x600" gives 800 and 600. In "1x2x3" the second part is "2x3", which
  // ParseSide refuses because of its x.
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) {
    if (!ParseSide(text, width)) return false;
    // A single number stands for a square picture: "512" gives 512 x 512.
    height = width;
    return true;
  }
  return ParseSide(std::string_view(text).substr(0, x), width) &&
         ParseSide(std::string_view(text).substr(x + 1), height);
}

int Render(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  MapView view = MapView::Start;
  std::int64_t width = 1024, height = 768;
  std::vector<std::string> names;
  for (std::size_t n = 0; n < args.size(); ++n) {
    const std::string& arg = args[n];
    if (arg == "--view") {
      if (n + 1 >= args.size()) return Usage(err, "--view needs start or overview");
      const std::string& value = args[++n];
      if (value == "start") {
        view = MapView::Start;
      } else if (value == "overview") {
        view = MapView::Overview;
      } else {
        return Usage(err, "--view " + value + ": the view is start or overview");
      }
    } else if (arg == "--size") {
      if (n + 1 >= args.size()) return Usage(err, "--size needs WxH or N");
      const std::string& value = args[++n];
      // Writes into the defaults directly; that is harmless on failure, because the command ends
      // there without using them.
      if (!ParsePictureSize(value, width, height)) {
        return Usage(err, "--size " + value + ": WxH or N, each 1 to " +
                              std::to_string(MAX_PICTURE_SIDE) + " pixels");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(err, "unknown option " + arg + " for render");
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 2) return Usage(err, "render takes a map and an output file");
  const std::string& mapName = names[0];
  const std::string& outName = names[1];

  CubeMap map;
  StartPosition start;
  std::string reason;
  // The map is loaded before the drawing context is opened, so an unreadable map fails without
  // needing OpenGL at all.
  if (!LoadMap(mapName, map, start, reason)) return Failure(err, mapName, reason);

  std::string error;
  // Must come before SetUpDrawing, since OpenGL calls need a current context. A machine that
  // cannot provide one is reported under the output's name, and no file is written.
  if (!OpenOffscreenGl(width, height, error)) {
    return Failure(err, outName, "cannot draw without a window: " + error);
  }
  TextureTable textures;
  SetUpDrawing(width, height, textures);
  MapReport report;
  // Needed here only to know which textures are drawn, so that a missing picture the map does not
  // use is not mentioned.
  Describe(map, start, report);
  for (const auto& [texture, count] : report.texturesDrawn) {
    // Texture numbers outside the table have no entry in the list of loaded pictures, so they are
    // skipped before it is indexed.
    if (texture < 0 || texture >= TEXTURE_COUNT) continue;
    if (!textures.loaded[static_cast<std::size_t>(texture)]) {
      std::fprintf(err, "cbm: %s: cannot be read; texture %lld is drawn white\n",
                   FindTextureFile(texture).c_str(), static_cast<long long>(texture));
    }
  }
  DrawMapPicture(view, map, start, textures, width, height);
  TextureImage picture;
  picture.width = width;
  picture.height = height;
  // The pixels must be fetched while the context is still open. The outcome is kept and tested
  // only after closing, so the context is closed on success and failure alike.
  const bool read = ReadOffscreenPixels(picture.rgba, error);
  CloseOffscreenGl();
  if (!read) return Failure(err, outName, error);

  const std::vector<std::uint8_t> png = EncodePng(picture);
  // The encoder reports failure by giving no bytes; without this test an empty file would replace
  // an earlier picture.
  if (png.empty()) return Failure(err, outName, "the picture could not be encoded as PNG");
  if (!WriteFileReplacing(outName, png.data(), png.size(), error)) {
    return Failure(err, outName, error);
  }
  std::fprintf(out, "%s: %s of %s, %lld x %lld\n", outName.c_str(),
               view == MapView::Start ? "start view" : "overview", mapName.c_str(),
               static_cast<long long>(width), static_cast<long long>(height));
  return 0;
}


// ---- edit and cut: the region operations on a map file -------------------

// A whole number of at most 9 digits with an optional minus sign. False for
// anything else.
bool ParseWhole(std::string_view text, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    // Removes the sign before the length is checked, so the limit of 9 counts digits alone; a lone
    // "-" leaves an empty text and is refused.
    text.remove_prefix(1);
  }
  // Nine digits reach at most 999999999, so the sum cannot overflow. Range limits are the caller's
  // business: negative numbers are accepted here.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

// "I,J,K": a cell.
bool ParseCell(std::string_view text, CellIndex& cell) {
  std::int64_t values[3];
  for (int n = 0; n < 3; ++n) {
    // The first two numbers need a comma after them; the third takes all the remaining text. For
    // "1,2,3,4" the third part is "3,4", which ParseWhole refuses.
    const auto comma = n < 2 ? text.find(',') : std::string_view::npos;
    if (n < 2 && comma == std::string_view::npos) return false;
    if (!ParseWhole(text.substr(0, comma), values[n])) return false;
    text = n < 2 ? text.substr(comma + 1) : std::string_view();
  }
  // Assigned only after all three numbers were read, so a failed call leaves the cell unchanged.
  cell = CellIndex{values[0], values[1], values[2]};
  return true;
}

// "I,J,K:I,J,K": a box by two corner cells.
bool ParseBox(std::string_view text, CellBox& box) {
  const auto colon = text.find(':');
  // The corners are stored as typed and are not sorted here. The first may already be set when the
  // second fails, so the box is of use only after true.
  return colon != std::string_view::npos && ParseCell(text.substr(0, colon), box.first) &&
         ParseCell(text.substr(colon + 1), box.second);
}

// The form that ParseCell reads, so a cell from a message can be typed back as an argument.
std::string CellText(const CellIndex& cell) {
  return std::to_string(cell.i) + "," + std::to_string(cell.j) + "," + std::to_string(cell.k);
}

// Written like a BOX argument with both corners included: a grid of 10 x 5 x 10 cells gives
// "0,0,0:9,4,9", which is also the largest box the map accepts.
std::string BoundsText(const CubeMap& map) {
  return "0,0,0:" + std::to_string(map.maxX) + "," + std::to_string(map.maxY) + "," +
         std::to_string(map.maxZ);
}

// ApplyEditOperation has one case for each kind, and ParseEditOperations chooses the kind from the
// typed word; a new kind needs both, and an entry in IsEditKeyword.
enum class EditKind { Fill, Walls, Clear, Paint, Replace, Paste };

// One operation of `cbm edit` as given: what, where, and its settings.
struct EditOperation {
  EditKind kind = EditKind::Fill;
  std::string text;  // the operation as typed, for messages
  CellBox box;
  // Texture and repeats for fill, walls and paint; replace uses it for the new texture. Settings
  // that are not typed keep the defaults of FaceClipboard.
  FaceClipboard face;
  std::int64_t facing = 0;     // paint: face slot 1..6, 0 all
  std::uint16_t fromTexture = 0;
  std::string file;            // paste
  CellIndex at;                // paste
  std::vector<char> turns;     // paste: 't' quarter turn, 'x' / 'z' mirror, in order
};

// Face slot of a side name: -z +z -x +x -y +y (slots 1..6), or the slot
// number itself.
bool ParseFacing(const std::string& text, std::int64_t& slot) {
  // The order is the slot order, so the position gives the number: "+x" stands at index 3 and
  // yields slot 4, as does the text "4". These are the numbers that picking uses for its faces.
  static const char* const SIDES[6] = {"-z", "+z", "-x", "+x", "-y", "+y"};
  for (std::int64_t n = 0; n < 6; ++n) {
    if (text == SIDES[n] || text == std::to_string(n + 1)) {
      slot = n + 1;
      return true;
    }
  }
  return false;
}

bool IsEditKeyword(const std::string& word) {
  // Must name the same words as the choice of kind in ParseEditOperations, where a word that
  // matches no earlier test is taken for paste.
  return word == "fill" || word == "walls" || word == "clear" || word == "paint" ||
         word == "replace" || word == "paste";
}

// Reads the operations of `cbm edit` from args[first...]. Gives 0, or the
// exit status after the message: 2 for the grammar, 1 for a bad box or
// number.
int ParseEditOperations(const std::vector<std::string>& args, std::size_t first,
                        std::vector<EditOperation>& operations, std::FILE* err) {
  // The index always stands on the first argument not yet read. All operations are parsed before a
  // map is opened, so a typing mistake in the last one is found before any work is done.
  std::size_t n = first;
  while (n < args.size()) {
    const std::string& word = args[n];
    if (!IsEditKeyword(word)) {
      return Usage(err, "edit: unknown operation " + word +
                            " (fill, walls, clear, paint, replace or paste)");
    }
    EditOperation op;
    // The text grows with the parts read so far, which lets a message quote the operation up to
    // the place of the problem.
    op.text = word;
    op.kind = word == "fill"    ? EditKind::Fill
              : word == "walls" ? EditKind::Walls
              : word == "clear" ? EditKind::Clear
              : word == "paint" ? EditKind::Paint
              : word == "replace" ? EditKind::Replace
                                  : EditKind::Paste;
    ++n;
    if (op.kind == EditKind::Paste) {
      // Three arguments must follow, and n stands on the first: for "door.cbm at 4,0,4" the file
      // is n, the word "at" n + 1 and the cell n + 2. The length is tested first, so the other two
      // can be read.
      if (n + 2 >= args.size() || args[n + 1] != "at") {
        return Usage(err, "edit: paste takes FILE.cbm at I,J,K");
      }
      op.file = args[n];
      op.text += " " + args[n] + " at " + args[n + 2];
      if (!ParseCell(args[n + 2], op.at)) {
        return Failure(err, op.text, "not a cell: I,J,K, three whole numbers");
      }
      n += 3;
    } else {
      // Only a double minus marks an option here. A box that starts with a negative number is
      // therefore parsed as a box and is refused later, as lying outside the grid.
      if (n >= args.size() || args[n].rfind("--", 0) == 0) {
        return Usage(err, "edit: " + word + " takes a box I,J,K:I,J,K");
      }
      op.text += " " + args[n];
      if (!ParseBox(args[n], op.box)) {
        return Failure(err, op.text, "not a box: I,J,K:I,J,K, two corner cells of whole numbers");
      }
      ++n;
    }
    // Remembers that --from was typed; 0 is a valid texture and also the default, so the number
    // itself cannot show it.
    bool haveFrom = false;
    // The operation's options, up to the next operation.
    while (n < args.size() && args[n].rfind("--", 0) == 0) {
      const std::string option = args[n];
      // The kinds that set whole faces, with texture and repeats. Replace changes the texture
      // alone, so it is allowed --texture but not --repeat.
      const bool faces = op.kind == EditKind::Fill || op.kind == EditKind::Walls ||
                         op.kind == EditKind::Paint;
      const bool allowed =
          (option == "--texture" && (faces || op.kind == EditKind::Replace)) ||
          (option == "--repeat" && faces) || (option == "--facing" && op.kind == EditKind::Paint) ||
          (option == "--from" && op.kind == EditKind::Replace) ||
          ((option == "--turn" || option == "--mirror") && op.kind == EditKind::Paste);
      // An option that belongs to another operation is a usage error with status 2, while a bad
      // value further down is a failure with status 1.
      if (!allowed) return Usage(err, "edit: " + option + " does not go with " + word);
      if (n + 1 >= args.size()) return Usage(err, "edit: " + option + " needs a value");
      const std::string& value = args[n + 1];
      const std::string what = op.text + " " + option + " " + value;
      std::int64_t number = 0;
      if (option == "--texture" || option == "--from") {
        // A map face holds a 16-bit texture number, so --from accepts all of them, which makes it
        // possible to replace textures that have no picture. The new texture must be one of the
        // known set.
        const std::int64_t most = option == "--texture" ? LAST_TEXTURE : 65535;
        if (!ParseWhole(value, number) || number < 0 || number > most) {
          return Failure(err, what, "the texture must be a whole number 0 to " + std::to_string(most));
        }
        (option == "--texture" ? op.face.texture : op.fromTexture) =
            static_cast<std::uint16_t>(number);
        haveFrom = haveFrom || option == "--from";
      } else if (option == "--repeat") {
        // "4x2" gives 4 repeats along X and 2 along Y. The range test comes before the casts to 8
        // bits, which would otherwise turn 256 into 0.
        const auto x = value.find_first_of("xX");
        std::int64_t rx = 0, ry = 0;
        if (x == std::string::npos || !ParseWhole(std::string_view(value).substr(0, x), rx) ||
            !ParseWhole(std::string_view(value).substr(x + 1), ry) || rx < 0 || rx > 255 ||
            ry < 0 || ry > 255) {
          return Failure(err, what, "the repeats must be XxY, each a whole number 0 to 255");
        }
        op.face.repeatX = static_cast<std::uint8_t>(rx);
        op.face.repeatY = static_cast<std::uint8_t>(ry);
      } else if (option == "--facing") {
        if (!ParseFacing(value, op.facing)) {
          return Failure(err, what, "the side must be +x, -x, +y, -y, +z or -z (or face slot 1 to 6)");
        }
      } else if (option == "--turn") {
        if (!ParseWhole(value, number) || number < 0 || number > 3) {
          return Failure(err, what, "the quarter turns must be a whole number 0 to 3");
        }
        // A turn by N becomes N single quarter turns at the end of the list: --turn 2 --mirror x
        // gives t, t, x. Repeated options add up, and their order is kept because turning and
        // mirroring do not commute.
        op.turns.insert(op.turns.end(), static_cast<std::size_t>(number), 't');
      } else {  // --mirror
        if (value != "x" && value != "z") return Failure(err, what, "the mirror is along x or z");
        op.turns.push_back(value[0]);
      }
      // Past the option and its value; both are known to exist from the test above.
      n += 2;
    }
    if (op.kind == EditKind::Replace && !haveFrom) {
      return Usage(err, "edit: replace needs --from N, the texture to replace");
    }
    operations.push_back(std::move(op));
  }
  if (operations.empty()) return Usage(err, "edit needs at least one operation");
  return 0;
}

// Applies one operation to the document through the region operations, as
// the editor does. Gives 0, or 1 after the message.
int ApplyEditOperation(MapDocument& document, const EditOperation& op, std::FILE* out,
                       std::FILE* err) {
  // A box must lie wholly inside the grid, and this is tested before the document changes. Paste
  // has no box; its cells outside the grid are left out and counted instead.
  if (op.kind != EditKind::Paste && !BoxInsideGrid(document.map, op.box)) {
    return Failure(err, op.text,
                   "the box reaches outside the grid " + BoundsText(document.map));
  }
  switch (op.kind) {
    case EditKind::Fill:
      FillRegion(document, op.box, op.face);
      break;
    case EditKind::Walls:
      BuildWalls(document, op.box, op.face);
      break;
    case EditKind::Clear:
      ClearRegion(document, op.box);
      break;
    case EditKind::Paint:
      PaintRegion(document, op.box, op.face, op.facing);
      break;
    case EditKind::Replace:
      ReplaceTexture(document, op.box, op.fromTexture, op.face);
      break;
    case EditKind::Paste: {
      CubeMap prefab;
      StartPosition ignored;
      std::string reason;
      // Read from the disk when the operation's turn comes. If the file is the map being edited,
      // the paste sees it as saved, without the operations applied so far, since edit writes its
      // output only at the end.
      if (!LoadMap(op.file, prefab, ignored, reason)) return Failure(err, op.file, reason);
      RegionClipboard clipboard;
      RegionClipboardFromMap(prefab, clipboard);
      // Applied in the order typed, on the clipboard and before pasting, so the target cell is the
      // low corner of the turned and mirrored piece.
      for (char turn : op.turns) {
        if (turn == 't') TurnRegionQuarter(clipboard);
        if (turn == 'x') MirrorRegionX(clipboard);
        if (turn == 'z') MirrorRegionZ(clipboard);
      }
      const RegionOutcome outcome = PasteRegion(document, clipboard, op.at);
      // Cells left out are reported on standard output and do not make the operation fail; the
      // status stays 0.
      if (outcome.cellsLeftOut > 0) {
        std::fprintf(out, "%s: %lld of %lld cells left out (outside the grid %s)\n",
                     op.text.c_str(), static_cast<long long>(outcome.cellsLeftOut),
                     static_cast<long long>(clipboard.sizeX * clipboard.sizeY * clipboard.sizeZ),
                     BoundsText(document.map).c_str());
      }
      break;
    }
  }
  return 0;
}

int Edit(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() < 2 || args[0].rfind("-", 0) == 0 || args[1].rfind("-", 0) == 0) {
    return Usage(err, "edit takes a map, an output map and operations");
  }
  const std::string& mapName = args[0];
  const std::string& outName = args[1];
  std::vector<EditOperation> operations;
  // The parser has already printed its message, so its status is passed on as it is: 2 for
  // grammar, 1 for a bad value.
  if (const int status = ParseEditOperations(args, 2, operations, err); status != 0) {
    return status;
  }
  MapDocument document;
  std::string reason;
  if (!LoadMap(mapName, document.map, document.start, reason)) {
    return Failure(err, mapName, reason);
  }
  // Done after loading and before the first operation, because the region operations work on the
  // document together with its history.
  StartNewHistory(document, mapName);
  // No undo here: only the newest step is kept.
  document.history.memoryLimit = 0;
  for (const EditOperation& op : operations) {
    // The first failure ends the command before the save below, so the output file is untouched
    // even if earlier operations succeeded in memory.
    if (const int status = ApplyEditOperation(document, op, out, err); status != 0) return status;
  }
  // Everything has been applied in memory by now, which is why the output may be the same file as
  // the input.
  if (!SaveCubeMap(outName, document.map, document.start, reason)) {
    return Failure(err, outName, reason);
  }
  std::fprintf(out, "%s: %zu operation%s, %lld solid cells in %lld x %lld x %lld cells\n",
               outName.c_str(), operations.size(), operations.size() == 1 ? "" : "s", static_cast<long long>(SolidCells(document.map)),
               static_cast<long long>(document.map.maxX + 1),
               static_cast<long long>(document.map.maxY + 1),
               static_cast<long long>(document.map.maxZ + 1));
  return 0;
}

int Cut(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() != 3 || args[0].rfind("-", 0) == 0) {
    return Usage(err, "cut takes a map, a box and an output map");
  }
  const std::string& mapName = args[0];
  const std::string& outName = args[2];
  CellBox box;
  // The box is parsed before the map is opened; whether it fits can only be tested afterwards,
  // against the loaded bounds.
  if (!ParseBox(args[1], box)) {
    return Failure(err, args[1], "not a box: I,J,K:I,J,K, two corner cells of whole numbers");
  }
  CubeMap map;
  StartPosition start;
  std::string reason;
  if (!LoadMap(mapName, map, start, reason)) return Failure(err, mapName, reason);
  if (!BoxInsideGrid(map, box)) {
    return Failure(err, args[1], "the box reaches outside the grid " + BoundsText(map));
  }
  RegionClipboard clipboard;
  CubeMap prefab;
  // Two steps, as both paste and cut work through the clipboard: copy the cells, then make a map
  // of them. The second runs only if the first succeeded, and either failure is reported as lack
  // of memory.
  if (!CopyRegion(map, box, clipboard) || !MapFromRegionClipboard(clipboard, prefab)) {
    return Failure(err, outName, "not enough memory for the box");
  }
  // The start point at the centre of the middle cell, as a new map has it,
  // looking as the map's start looks.
  StartPosition prefabStart = start;
  // Whole-number division picks the cell, then half a cell is added. Five cells have maxX = 4 and
  // give 2 * 100 + 50 = 250; four cells have maxX = 3 and give 1 * 100 + 50 = 150, the lower of
  // the two middle cells.
  prefabStart.originX = prefab.maxX / 2 * CELL_SIZE + CELL_SIZE / 2;
  prefabStart.originY = prefab.maxY / 2 * CELL_SIZE + CELL_SIZE / 2;
  prefabStart.originZ = prefab.maxZ / 2 * CELL_SIZE + CELL_SIZE / 2;
  if (!SaveCubeMap(outName, prefab, prefabStart, reason)) return Failure(err, outName, reason);
  // The low corner is printed and not the first one typed, since the corners may come in any
  // order; it is the cell to name when pasting the piece back in its old place.
  std::fprintf(out, "%s: %lld x %lld x %lld cells from %s at %s, %lld solid\n", outName.c_str(),
               static_cast<long long>(prefab.maxX + 1), static_cast<long long>(prefab.maxY + 1),
               static_cast<long long>(prefab.maxZ + 1), mapName.c_str(),
               CellText(BoxLow(box)).c_str(), static_cast<long long>(SolidCells(prefab)));
  return 0;
}

}  // namespace

namespace {

// One line per recovery file: where, when, size, whose, which process and
// generation, and whether it is newer than its map.
void PrintRecoveries(const std::vector<RecoveryFile>& files, std::int64_t mapTime, bool haveMap,
                     std::FILE* out) {
  // Taken once, so that all lines are written relative to the same moment.
  const std::int64_t now = WallClockSeconds();
  for (const RecoveryFile& file : files) {
    // File times are in nanoseconds and are divided down to whole seconds for the text; the
    // comparison with the map's time uses the full value. Without a map the mark is never printed.
    std::fprintf(out, "%s  %s  %llu bytes  map %s  process %lld  generation %lld%s\n",
                 file.path.c_str(), LocalTimeText(file.modified / 1000000000, now).c_str(),
                 static_cast<unsigned long long>(file.size), file.parts.mapFile.c_str(),
                 static_cast<long long>(file.parts.pid),
                 static_cast<long long>(file.parts.generation),
                 haveMap && file.modified > mapTime ? "  newer than the map" : "");
  }
}

int Recover(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() > 1) return Usage(err, "recover takes at most one map");
  if (args.empty()) {
    std::vector<RecoveryFile> files = ListRecoveryFolder("", true);
    const std::string user = UserRecoveryFolderPath();
    // The per-user folder may have no path; it is then left out, and the files of the working
    // folder alone are listed.
    if (!user.empty()) {
      for (RecoveryFile& file : ListRecoveryFolder(user, false)) files.push_back(std::move(file));
    }
    if (files.empty()) std::fprintf(out, "no recovery files here or in %s\n", user.c_str());
    // No single map to compare with, so the time is a placeholder and the false turns the "newer"
    // mark off.
    PrintRecoveries(files, 0, false, out);
    return 0;
  }
  const std::string& map = args[0];
  const RecoveryIdentity identity = RecoveryIdentityOf(map, AbsolutePath(map), 0, 0);
  std::int64_t mapTime = 0;
  // False when the map's time cannot be had, for instance because the map is gone. Its recovery
  // files are still listed, just without the comparison.
  const bool haveMap = FileModifiedTime(map, mapTime);
  const std::vector<RecoveryFile> files = ListRecoveries(identity);
  if (files.empty()) std::fprintf(out, "no recovery files of %s\n", map.c_str());
  PrintRecoveries(files, mapTime, haveMap, out);
  // Which editor has the map open, as its lock says.
  for (const std::string& folder : {identity.besideFolder, UserRecoveryFolderPath()}) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t length = 0;
    LockHolder holder;
    // The lock may lie beside the map or in the per-user folder, so both are tried. A lock that is
    // missing, unreadable or not understood prints nothing; reading stops at 4096 bytes.
    if (ReadFileBytes(folder + MapLockFileName(identity), 4096, bytes, length) ==
            FileReadStatus::Ok &&
        ParseLockText(std::string(bytes.begin(), bytes.end()), holder)) {
      std::fprintf(out, "%s is open in process %lld on %s (%s)\n", map.c_str(),
                   static_cast<long long>(holder.pid), holder.host.c_str(),
                   (folder + MapLockFileName(identity)).c_str());
    }
  }
  return 0;
}

}  // namespace

bool InspectMapFile(const std::string& name, MapReport& report, std::string& reason) {
  CubeMap map;
  StartPosition start;
  // The report is left alone when the map is refused; it is changed only once the map has loaded.
  if (!LoadMap(name, map, start, reason)) return false;
  std::vector<std::uint8_t> none;
  std::uint64_t length = 0;
  // Zero bytes are requested because only the file's length is wanted; the loader does not hand it
  // out.
  ReadFileBytes(name, 0, none, length);
  // Reset before filling, because Describe adds to its counters and a used report would keep the
  // old counts.
  report = MapReport{};
  report.file = name;
  report.fileSize = length;
  report.expectedSize = MapFileSize(map.maxX, map.maxY, map.maxZ);
  // Each difference is taken only in the direction in which it is positive, so an unsigned
  // subtraction cannot wrap. With an exact size both stay 0, which Unusual and Check read as
  // nothing amiss.
  if (length < report.expectedSize) report.missingBytes = report.expectedSize - length;
  if (length > report.expectedSize) report.extraBytes = length - report.expectedSize;
  Describe(map, start, report);
  return true;
}

int RunMapTool(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program's name. A null entry becomes an empty text, since building a
  // string from a null pointer is undefined.
  for (int n = 1; n < argc; ++n) args.emplace_back(argv[n] != nullptr ? argv[n] : "");
  if (args.empty()) return Usage(err, "no command given");
  // A copy and not a reference: the erase that follows moves the other arguments down, and a
  // reference would then show the next one.
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fprintf(out, "%s%s", USAGE, HELP);
    return 0;
  }
  if (command == "--version") {
    std::fprintf(out, "cbm %s\n", CME_VERSION);
    return 0;
  }
  if (command == "info") return Info(args, out, err);
  if (command == "check") return Check(args, out, err);
  // Stands outside the try block below because it catches its own lack of memory and names the
  // output file.
  if (command == "export") return Export(args, out, err);
  if (command == "recover") return Recover(args, out, err);
  // What the export reports with its output's name, the other commands
  // report for the whole command: a file too large for the memory ends
  // with status 1 and the reason, never with an abort.
  try {
    if (command == "import") return Import(args, out, err);
    if (command == "render") return Render(args, out, err);
    if (command == "edit") return Edit(args, out, err);
    if (command == "cut") return Cut(args, out, err);
  } catch (const std::bad_alloc&) {
    // The command's own variables are gone by now, so the last argument serves as the name in the
    // message, or the command itself when there were no arguments.
    const std::string last = args.empty() ? command : args.back();
    return Failure(err, last, "not enough memory for " + command);
  }
  // Reached only when the word matched no command above, since each of those returns.
  return Usage(err, "unknown command " + command);
}

}  // namespace cme
