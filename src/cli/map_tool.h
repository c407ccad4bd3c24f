#pragma once
// The `cbm` map tool: looks into map files, checks them with the editor's
// own reader, exports them to glTF 2.0, OBJ and MagicaVoxel, and makes maps
// from MagicaVoxel models and height maps.
//
//   cbm info [--json] MAP
//   cbm check MAP
//   cbm export [--scale METRES] MAP OUT      (OUT ends in .glb, .gltf, .obj or .vox)
//   cbm import [--palette FILE] IN.vox OUT.cbm
//   cbm import --heightmap --height N [--top BANDS] [--sides BANDS] IN.png|IN.bmp OUT.cbm
//   cbm render [--view start|overview] [--size WxH|N] MAP OUT.png
//   cbm recover [MAP]                        (the editor's recovery files)
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace cme {

// What a map file holds, as the editor would read it.
struct MapReport {
  std::string file;
  std::uint64_t fileSize = 0;
  std::int64_t maxX = 0, maxY = 0, maxZ = 0;
  std::int64_t cellCount = 0;
  std::int64_t solidCells = 0;          // solid byte exactly 1: drawn
  std::int64_t oddSolidCells = 0;       // solid byte other than 0 and 1
  std::map<int, std::int64_t> oddSolidValues;  // value -> cells
  std::int64_t originX = 0, originY = 0, originZ = 0, pan = 0, tilt = 0, roll = 0;
  std::int64_t facesDrawn = 0;
  std::map<std::int64_t, std::int64_t> texturesDrawn;  // texture -> faces drawn
  std::int64_t texturesAbove24 = 0;     // face records of solid cells naming one
  std::uint64_t expectedSize = 0;       // header plus every cell record
  std::uint64_t missingBytes = 0;       // file shorter than that
  std::uint64_t extraBytes = 0;         // file longer than that
};

// Reads and decodes the named map with the editor's reader. False with the
// reason (as shown after "FILE: ") when the editor would refuse it.
bool InspectMapFile(const std::string& name, MapReport& report, std::string& reason);

// Runs the tool; gives the exit status: 0 done, 1 a map or output problem
// (named on `err` with the file and the reason), 2 a usage error.
int RunMapTool(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace cme
