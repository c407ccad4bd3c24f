#pragma once
// Cube map files (".cbm"): a 22-byte header and one 25-byte record per cell,
// every number 16-bit two's complement, little-endian.
//
// Header: "CBM1"; the bounds maxX, maxY, maxZ; then originX − 100,
// originY − 100, originZ − 1300, pan + 180, tilt, roll. Cell records run
// with k from maxZ down to 0 outermost, then j from maxY down, then i from
// maxX down innermost. A record is `solid`, then the face records of slots
// 2, 1, 4, 3, 6, 5 (each texture, repeatX, repeatY). Bytes missing at the
// end read as 0 (a 16-bit field with one byte left included); bytes beyond
// the last record are ignored.
#include <cstddef>
#include <cstdint>
#include <span>
#include <functional>
#include <string>
#include <vector>

#include "world/cube_map.h"

namespace cme {

constexpr std::size_t MAP_HEADER_SIZE = 22;
constexpr std::size_t MAP_RECORD_SIZE = 25;

// Offsets added to the stored start values when a file is read (and
// subtracted when one is written); tilt and roll are stored as they are.
constexpr std::int64_t FILE_SHIFT_ORIGIN_X = 100;
constexpr std::int64_t FILE_SHIFT_ORIGIN_Y = 100;
constexpr std::int64_t FILE_SHIFT_ORIGIN_Z = 1300;
constexpr std::int64_t FILE_SHIFT_PAN = -180;

// The name shown (window title, overlay) for a map made new and never
// saved, which has no file name yet.
constexpr const char* NEW_MAP_NAME = "new map";

// LoadKept is no outcome of the file: the file was read, but the caller's
// step before replacing the map (BeforeReplace) kept the current map.
enum MapLoadResult : int { LoadOk = 0, LoadUnreadable = 1, LoadNotCubeMap = 2, LoadKept = 3 };

// Size in bytes of the file of a grid with these bounds (which must be
// allowed by MapBoundsAllowed).
std::size_t MapFileSize(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ);

// The header as decoded: bounds as stored, start values already shifted.
struct MapHeader {
  std::int64_t maxX = 0, maxY = 0, maxZ = 0;
  StartPosition start;
};

enum class MapDecodeResult {
  Ok,
  NotCubeMap,  // fewer than four bytes, or not "CBM1"
  BadBounds,   // a negative bound or too many cells (MapBoundsAllowed)
  NoMemory,    // the grid could not be allocated
};

// Decodes the header from the first bytes of a file; fields past the end of
// `bytes` read as 0.
MapDecodeResult DecodeMapHeader(std::span<const std::uint8_t> bytes, MapHeader& header);

// Decodes a whole file image into `map` and `start`. Only on Ok are they
// changed: the grid is resized to the header's bounds and filled from the
// records, missing records and fields as 0.
MapDecodeResult DecodeCubeMap(std::span<const std::uint8_t> bytes, CubeMap& map,
                              StartPosition& start);

// The file image of a map: header and every cell record. Each number is
// stored as the low 16 bits of its (shifted) value. False (and no bytes)
// when the grid's cells do not match its bounds, or the memory cannot hold
// the file image.
bool EncodeCubeMap(const CubeMap& map, const StartPosition& start,
                   std::vector<std::uint8_t>& bytes);

enum class MapFileStatus {
  Ok,
  Missing,       // no file of that name
  Empty,         // the file exists and holds no byte
  Folder,        // the name is a folder
  NoPermission,  // the user may not read the file
  NotRegular,    // a FIFO, a device, a socket
  Unreadable,    // it exists but could not be read for another reason
  NotCubeMap,
  BadBounds,
  NoMemory,    // the file's bytes or its grid could not be held in memory
};

// Reads the named file (name used unchanged) piece by piece, straight into
// a new grid (never the whole file in memory at once), and decodes it into
// `map` and `start`, which change only on Ok. Shows nothing, waits for
// nothing and removes nothing.
MapFileStatus ReadMapFile(const std::string& name, CubeMap& map, StartPosition& start);

// A step of the caller's, run once a command is certain to replace the
// current map, just before it does; may be empty. When it gives false the
// current map stays and the command ends there.
using BeforeReplace = std::function<bool()>;

// Loads the named map file (name used unchanged) in place of `map` and
// `start`. On LoadOk both are replaced. LoadUnreadable for a missing, empty
// or unreadable file (a folder, no permission, not a regular file),
// LoadNotCubeMap for a file that is no cube map, whose bounds are refused or
// whose grid the memory cannot hold: nothing changes. A file that exists but
// is empty is removed. `before` runs once the file has been read whole,
// before anything is replaced; when it gives false, LoadKept is returned and
// nothing changes. `why`, when given, gets the file's status, which tells
// the causes of LoadUnreadable apart. Shows nothing and waits for nothing:
// the caller reports the outcome and places the camera.
MapLoadResult LoadCubeMap(const std::string& name, CubeMap& map, StartPosition& start,
                          const BeforeReplace& before = {}, MapFileStatus* why = nullptr);

// True when every start value, shifted as the file stores it, fits its
// signed 16-bit field, so that the file gives back exactly this start
// position: origin x and y from −32668 to 32867, origin z from −31468 to
// 34067, pan from −32948 to 32587, tilt and roll from −32768 to 32767.
bool StartPositionStorable(const StartPosition& start);

// The start position with each value brought into the range that
// StartPositionStorable allows (unchanged when it is storable). For files
// whose cells must be kept whatever the start position (recovery files).
StartPosition NearestStorableStart(const StartPosition& start);

// Writes the map to the named file (name used unchanged), replacing it. The
// old file stays whole until the new one is complete. A start position that
// StartPositionStorable refuses is not written in a wrong form: the save
// fails and says so (P sets a new one). On failure returns false with the
// reason in `error`; the program's state never changes.
bool SaveCubeMap(const std::string& name, const CubeMap& map, const StartPosition& start,
                 std::string& error);

}  // namespace cme
