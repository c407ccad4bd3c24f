#include "world/map_file.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/files.h"

namespace cme {
namespace {

constexpr std::uint8_t MAGIC[4] = {'C', 'B', 'M', '1'};

// Face slot (index into CubeCell::faces) of each face record of a cell
// record, in file order: slots 2, 1, 4, 3, 6, 5.
constexpr int FILE_FACE_SLOT[6] = {1, 0, 3, 2, 5, 4};

// A signed 16-bit field at `offset`, 0 when the bytes end before its end.
std::int64_t Field16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

void Put16(std::uint8_t* at, std::int64_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A complete 25-byte record into its cell.
inline void DecodeRecord(const std::uint8_t* record, CubeCell& cell) {
  cell.solid = record[0];
  const std::uint8_t* face = record + 1;
  for (int p = 0; p < 6; ++p, face += 4) {
    FaceParams& params = cell.faces[FILE_FACE_SLOT[p]];
    params.texture = static_cast<std::uint16_t>(face[0] | (face[1] << 8));
    params.repeatX = face[2];
    params.repeatY = face[3];
  }
}

// The start of a record cut short by the end of the file: only the fields
// whose every byte is present are taken; the rest stay 0.
void DecodePartialRecord(const std::uint8_t* record, std::size_t available, CubeCell& cell) {
  if (available >= 1) cell.solid = record[0];
  for (int p = 0; p < 6; ++p) {
    const std::size_t at = 1 + 4 * static_cast<std::size_t>(p);
    FaceParams& params = cell.faces[FILE_FACE_SLOT[p]];
    if (at + 2 <= available) {
      params.texture = static_cast<std::uint16_t>(record[at] | (record[at + 1] << 8));
    }
    if (at + 3 <= available) params.repeatX = record[at + 2];
    if (at + 4 <= available) params.repeatY = record[at + 3];
  }
}

inline void EncodeRecord(const CubeCell& cell, std::uint8_t* record) {
  record[0] = cell.solid;
  std::uint8_t* face = record + 1;
  for (int p = 0; p < 6; ++p, face += 4) {
    const FaceParams& params = cell.faces[FILE_FACE_SLOT[p]];
    face[0] = static_cast<std::uint8_t>(params.texture & 0xFF);
    face[1] = static_cast<std::uint8_t>(params.texture >> 8);
    face[2] = params.repeatX;
    face[3] = params.repeatY;
  }
}

// File records and memory cells run in crossed orders: the file has i
// innermost and k outermost (each downward), memory has k innermost. To keep
// both sides cache-friendly the (i, k) planes are walked in bands of k:
// within a band, each i touches a short run of neighbouring cells in memory
// and advances a few sequential streams of file records.
// `visit(record, cell)` gets the file record number and the memory record
// number of every cell exactly once.
template <typename Visit>
void ForEachCellInTiles(const CubeMap& map, Visit&& visit) {
  constexpr std::int64_t BAND = 16;
  const auto columns = static_cast<std::size_t>(map.maxX + 1);
  const auto plane = columns * static_cast<std::size_t>(map.maxY + 1);  // records per k
  const auto strideI = static_cast<std::size_t>((map.maxY + 1) * (map.maxZ + 1));
  const auto strideJ = static_cast<std::size_t>(map.maxZ + 1);
  for (std::int64_t k0 = 0; k0 <= map.maxZ; k0 += BAND) {
    const std::int64_t k1 = k0 + BAND - 1 < map.maxZ ? k0 + BAND - 1 : map.maxZ;
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t i = 0; i <= map.maxX; ++i) {
        const std::size_t rowRecord = static_cast<std::size_t>(map.maxY - j) * columns +
                                      static_cast<std::size_t>(map.maxX - i);
        const std::size_t cellBase =
            static_cast<std::size_t>(i) * strideI + static_cast<std::size_t>(j) * strideJ;
        for (std::int64_t k = k0; k <= k1; ++k) {
          visit(static_cast<std::size_t>(map.maxZ - k) * plane + rowRecord,
                cellBase + static_cast<std::size_t>(k));
        }
      }
    }
  }
}

// Whether value − shift, the value as the file stores it, fits a signed
// 16-bit field; compared without the subtraction, which a value near the
// 64-bit limits (a camera flown out to where P saturates) would overflow.
bool FitsShifted(std::int64_t value, std::int64_t shift) {
  return value >= INT16_MIN + shift && value <= INT16_MAX + shift;
}

bool OriginStorable(const StartPosition& start) {
  return FitsShifted(start.originX, FILE_SHIFT_ORIGIN_X) &&
         FitsShifted(start.originY, FILE_SHIFT_ORIGIN_Y) &&
         FitsShifted(start.originZ, FILE_SHIFT_ORIGIN_Z);
}

// value − shift in 64-bit two's complement, whose low 16 bits the file
// stores; wraps instead of overflowing.
std::int64_t Shifted(std::int64_t value, std::int64_t shift) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) -
                                   static_cast<std::uint64_t>(shift));
}

std::string Triple(std::int64_t a, std::int64_t b, std::int64_t c) {
  return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
}

// Whether the grid holds exactly the cells its bounds call for.
bool CellsMatchBounds(const CubeMap& map) {
  std::int64_t expected = 0;
  return MapBoundsAllowed(map.maxX, map.maxY, map.maxZ, &expected) &&
         map.cells.size() == static_cast<std::size_t>(expected);
}

MapFileStatus StatusOf(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::Ok: return MapFileStatus::Ok;
    case FileReadStatus::Missing: return MapFileStatus::Missing;
    case FileReadStatus::NoMemory: return MapFileStatus::NoMemory;
    case FileReadStatus::Unreadable: break;
  }
  return MapFileStatus::Unreadable;
}

MapFileStatus StatusOf(MapDecodeResult result) {
  switch (result) {
    case MapDecodeResult::Ok: return MapFileStatus::Ok;
    case MapDecodeResult::NotCubeMap: return MapFileStatus::NotCubeMap;
    case MapDecodeResult::BadBounds: return MapFileStatus::BadBounds;
    case MapDecodeResult::NoMemory: return MapFileStatus::NoMemory;
  }
  return MapFileStatus::Unreadable;
}

}  // namespace

bool StartPositionStorable(const StartPosition& start) {
  return OriginStorable(start) && FitsShifted(start.pan, FILE_SHIFT_PAN) &&
         FitsShifted(start.tilt, 0) && FitsShifted(start.roll, 0);
}

StartPosition NearestStorableStart(const StartPosition& start) {
  const auto clampShifted = [](std::int64_t value, std::int64_t shift) {
    return std::clamp<std::int64_t>(value, INT16_MIN + shift, INT16_MAX + shift);
  };
  StartPosition nearest;
  nearest.originX = clampShifted(start.originX, FILE_SHIFT_ORIGIN_X);
  nearest.originY = clampShifted(start.originY, FILE_SHIFT_ORIGIN_Y);
  nearest.originZ = clampShifted(start.originZ, FILE_SHIFT_ORIGIN_Z);
  nearest.pan = clampShifted(start.pan, FILE_SHIFT_PAN);
  nearest.tilt = clampShifted(start.tilt, 0);
  nearest.roll = clampShifted(start.roll, 0);
  return nearest;
}

std::size_t MapFileSize(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  const auto count = static_cast<std::size_t>((maxX + 1) * (maxY + 1) * (maxZ + 1));
  return MAP_HEADER_SIZE + MAP_RECORD_SIZE * count;
}

MapDecodeResult DecodeMapHeader(std::span<const std::uint8_t> bytes, MapHeader& header) {
  if (bytes.size() < 4 || bytes[0] != MAGIC[0] || bytes[1] != MAGIC[1] ||
      bytes[2] != MAGIC[2] || bytes[3] != MAGIC[3]) {
    return MapDecodeResult::NotCubeMap;
  }
  MapHeader h;
  h.maxX = Field16(bytes, 4);
  h.maxY = Field16(bytes, 6);
  h.maxZ = Field16(bytes, 8);
  h.start.originX = Field16(bytes, 10) + FILE_SHIFT_ORIGIN_X;
  h.start.originY = Field16(bytes, 12) + FILE_SHIFT_ORIGIN_Y;
  h.start.originZ = Field16(bytes, 14) + FILE_SHIFT_ORIGIN_Z;
  h.start.pan = Field16(bytes, 16) + FILE_SHIFT_PAN;
  h.start.tilt = Field16(bytes, 18);
  h.start.roll = Field16(bytes, 20);
  header = h;
  if (!MapBoundsAllowed(h.maxX, h.maxY, h.maxZ)) return MapDecodeResult::BadBounds;
  return MapDecodeResult::Ok;
}

MapDecodeResult DecodeCubeMap(std::span<const std::uint8_t> bytes, CubeMap& map,
                              StartPosition& start) {
  MapHeader header;
  const MapDecodeResult result = DecodeMapHeader(bytes, header);
  if (result != MapDecodeResult::Ok) return result;
  // The bounds are allowed (checked above); the memory may still fail.
  if (!ResizeCubeMap(map, header.maxX, header.maxY, header.maxZ)) return MapDecodeResult::NoMemory;
  start = header.start;

  const std::size_t cellBytes = bytes.size() > MAP_HEADER_SIZE ? bytes.size() - MAP_HEADER_SIZE : 0;
  const std::size_t count = map.cells.size();
  const std::size_t whole = cellBytes / MAP_RECORD_SIZE;
  const std::size_t complete = whole < count ? whole : count;
  // The record cut short by the end of the bytes, if any; records after it
  // stay all zero.
  const std::size_t partial = complete < count ? cellBytes % MAP_RECORD_SIZE : 0;
  const std::uint8_t* records = cellBytes > 0 ? bytes.data() + MAP_HEADER_SIZE : nullptr;
  ForEachCellInTiles(map, [&](std::size_t record, std::size_t cell) {
    if (record < complete) {
      DecodeRecord(records + record * MAP_RECORD_SIZE, map.cells[cell]);
    } else if (record == complete && partial != 0) {
      DecodePartialRecord(records + record * MAP_RECORD_SIZE, partial, map.cells[cell]);
    }
  });
  return MapDecodeResult::Ok;
}

bool EncodeCubeMap(const CubeMap& map, const StartPosition& start,
                   std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!CellsMatchBounds(map)) return false;
  const std::size_t count = map.cells.size();
  try {
    bytes.resize(MAP_HEADER_SIZE + MAP_RECORD_SIZE * count);
  } catch (const std::bad_alloc&) {
    bytes = std::vector<std::uint8_t>();
    return false;
  }
  std::uint8_t* out = bytes.data();
  for (int b = 0; b < 4; ++b) out[b] = MAGIC[b];
  Put16(out + 4, map.maxX);
  Put16(out + 6, map.maxY);
  Put16(out + 8, map.maxZ);
  Put16(out + 10, Shifted(start.originX, FILE_SHIFT_ORIGIN_X));
  Put16(out + 12, Shifted(start.originY, FILE_SHIFT_ORIGIN_Y));
  Put16(out + 14, Shifted(start.originZ, FILE_SHIFT_ORIGIN_Z));
  Put16(out + 16, Shifted(start.pan, FILE_SHIFT_PAN));
  Put16(out + 18, start.tilt);
  Put16(out + 20, start.roll);

  std::uint8_t* records = out + MAP_HEADER_SIZE;
  ForEachCellInTiles(map, [&](std::size_t record, std::size_t cell) {
    EncodeRecord(map.cells[cell], records + record * MAP_RECORD_SIZE);
  });
  return true;
}

MapFileStatus ReadMapFile(const std::string& name, CubeMap& map, StartPosition& start) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  // The header first, so that nothing beyond what its bounds call for is
  // ever read into memory, however long the file.
  MapFileStatus status = StatusOf(ReadFileBytes(name, MAP_HEADER_SIZE, bytes, length));
  if (status != MapFileStatus::Ok) return status;
  if (length == 0) return MapFileStatus::Empty;
  MapHeader header;
  status = StatusOf(DecodeMapHeader(bytes, header));
  if (status != MapFileStatus::Ok) return status;
  if (length > bytes.size()) {
    const std::size_t wanted = MapFileSize(header.maxX, header.maxY, header.maxZ);
    status = StatusOf(ReadFileBytes(name, wanted, bytes, length));
    if (status != MapFileStatus::Ok) return status;
  }
  // Decoded from the bytes actually read: should the file have changed in
  // between, its new header is checked again.
  return StatusOf(DecodeCubeMap(bytes, map, start));
}

bool SaveCubeMap(const std::string& name, const CubeMap& map, const StartPosition& start,
                 std::string& error) {
  if (!CellsMatchBounds(map)) {
    error = "the grid does not match its bounds";
    return false;
  }
  // The low 16 bits of a value beyond its field would load as another
  // place: the save is refused instead, and the user sets a new start.
  if (!OriginStorable(start)) {
    error = "start position " + Triple(start.originX, start.originY, start.originZ) +
            " cannot be stored; press P nearer the origin";
    return false;
  }
  if (!StartPositionStorable(start)) {
    error = "start angles " + Triple(start.pan, start.tilt, start.roll) +
            " cannot be stored; press P again";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!EncodeCubeMap(map, start, bytes)) {
    error = std::strerror(ENOMEM);
    return false;
  }
  return WriteFileReplacing(name, bytes.data(), bytes.size(), error);
}

}  // namespace cme
