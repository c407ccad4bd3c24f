#include "world/map_file.h"

#include <algorithm>
#include <bit>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/files.h"

namespace cme {
namespace {

constexpr std::uint8_t MAGIC[4] = {'C', 'B', 'M', '1'};

// Face slot (index into CubeCell::faces) of each face record of a cell
// record, in file order: slots 2, 1, 4, 3, 6, 5.
constexpr int FILE_FACE_SLOT[6] = {1, 0, 3, 2, 5, 4};

// Planes decoded or encoded together: each cell column of a band is one run
// of this many neighbouring cells in memory (400 bytes).
constexpr std::size_t PLANES_PER_BAND = 16;

// Most bytes of records a load or save holds at a time. A larger map is
// read and written through a buffer of this size, in pieces of whole planes
// where a plane fits (else of whole rows), so that it never needs a second
// block as large as its grid.
constexpr std::size_t STREAM_BYTES = std::size_t{4} << 20;

// A signed 16-bit field at `offset`, 0 when the bytes end before its end.
std::int64_t Field16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

void Put16(std::uint8_t* at, std::int64_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A face record in the file has the bytes of FaceParams in memory on a
// little-endian machine (texture low byte first, then repeatX, repeatY).
// The file swaps the two faces of each axis, so a record is the cell's
// solid byte and then its three pairs of faces, each pair's two 4-byte
// halves exchanged: the same exchange turns a record into a cell and back.
inline void SwapFacePairs(const std::uint8_t* from, std::uint8_t* to) {
  to[0] = from[0];
  for (int pair = 0; pair < 3; ++pair) {
    std::uint64_t faces;
    std::memcpy(&faces, from + 1 + 8 * pair, 8);
    faces = (faces >> 32) | (faces << 32);
    std::memcpy(to + 1 + 8 * pair, &faces, 8);
  }
}

// A complete 25-byte record into its cell.
inline void DecodeRecord(const std::uint8_t* record, CubeCell& cell) {
  if constexpr (std::endian::native == std::endian::little) {
    SwapFacePairs(record, reinterpret_cast<std::uint8_t*>(&cell));
    return;
  }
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
  if constexpr (std::endian::native == std::endian::little) {
    SwapFacePairs(reinterpret_cast<const std::uint8_t*>(&cell), record);
    return;
  }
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
// innermost and k outermost (each downward), memory has k innermost. A
// "plane" is the run of file records of one k; a "row" the run of one j
// within it. Both directions work on a band of neighbouring planes at a
// time, so that neither side jumps to a cold page or cache line for every
// record (see DecodePlanes and EncodePlanes).
struct FileLayout {
  std::size_t columns;  // records in a row: maxX + 1
  std::size_t rows;     // rows in a plane: maxY + 1
  std::size_t planes;   // maxZ + 1
  std::size_t plane;    // records in a plane
  std::size_t count;    // records in the file

  explicit FileLayout(const CubeMap& map)
      : columns(static_cast<std::size_t>(map.maxX + 1)),
        rows(static_cast<std::size_t>(map.maxY + 1)),
        planes(static_cast<std::size_t>(map.maxZ + 1)),
        plane(columns * rows),
        count(plane * planes) {}

  // Memory record number of the cell that file record `record` holds.
  std::size_t CellOf(std::size_t record) const {
    const std::size_t p = record / plane;
    const std::size_t r = (record % plane) / columns;
    const std::size_t c = record % columns;
    const std::size_t i = columns - 1 - c, j = rows - 1 - r, k = planes - 1 - p;
    return (i * rows + j) * planes + k;
  }
};

// `run(cell, record)` once for every cell column (i, j) of a band of whole
// planes that begins at plane `firstPlane`: `record` is the offset, in
// records, of the column's record in the band's first plane (plane
// firstPlane + t holds it t planes further on), and `cell` the memory record
// of that first one; plane firstPlane + t is the cell t records below it.
template <typename Run>
void ForEachColumnOfBand(const FileLayout& layout, std::size_t firstPlane, Run&& run) {
  const std::size_t strideI = layout.rows * layout.planes;
  const std::size_t kTop = layout.planes - 1 - firstPlane;
  for (std::size_t r = 0; r < layout.rows; ++r) {
    const std::size_t j = layout.rows - 1 - r;
    // Column c holds i = columns − 1 − c: walking c downward walks i and the
    // memory upward.
    for (std::size_t c = layout.columns; c-- > 0;) {
      const std::size_t i = layout.columns - 1 - c;
      run(i * strideI + j * layout.planes + kTop, r * layout.columns + c);
    }
  }
}

// Decodes the complete records of `planeCount` whole planes from plane
// `firstPlane` on; `records` holds them in file order. For each cell column
// the band's records are a few sequential streams in the file and one
// short run of neighbouring cells in memory.
void DecodePlanes(const FileLayout& layout, std::size_t firstPlane, std::size_t planeCount,
                  const std::uint8_t* records, CubeCell* cells) {
  const std::size_t planeBytes = layout.plane * MAP_RECORD_SIZE;
  ForEachColumnOfBand(layout, firstPlane, [&](std::size_t cell, std::size_t record) {
    const std::uint8_t* in = records + record * MAP_RECORD_SIZE;
    CubeCell* out = cells + cell;
    for (std::size_t t = 0; t < planeCount; ++t, in += planeBytes, --out) DecodeRecord(in, *out);
  });
}

// The writing side turns the walk around: for each row of the band, plane
// after plane, the records are written in file order, one stream at a
// time, while the band's cells of that row (a few hundred kilobytes) stay
// in the cache for the band's planes.
void EncodePlanes(const FileLayout& layout, std::size_t firstPlane, std::size_t planeCount,
                  const CubeCell* cells, std::uint8_t* records) {
  const std::size_t strideI = layout.rows * layout.planes;
  for (std::size_t r = 0; r < layout.rows; ++r) {
    const std::size_t j = layout.rows - 1 - r;
    for (std::size_t t = 0; t < planeCount; ++t) {
      const std::size_t k = layout.planes - 1 - (firstPlane + t);
      std::uint8_t* out = records + (t * layout.plane + r * layout.columns) * MAP_RECORD_SIZE;
      // Column c holds i = columns − 1 − c.
      const CubeCell* cell = cells + ((layout.columns - 1) * strideI + j * layout.planes + k);
      for (std::size_t c = 0; c < layout.columns; ++c, out += MAP_RECORD_SIZE, cell -= strideI) {
        EncodeRecord(*cell, out);
      }
    }
  }
}

// Decodes the records from file record `first` on, one by one, from `size`
// bytes: every whole record, then a record cut short by the end of the
// bytes field by field. For stretches that are no whole planes.
void DecodeRecords(const FileLayout& layout, std::size_t first, const std::uint8_t* bytes,
                   std::size_t size, CubeCell* cells) {
  std::size_t record = first;
  for (; size >= MAP_RECORD_SIZE && record < layout.count; ++record) {
    DecodeRecord(bytes, cells[layout.CellOf(record)]);
    bytes += MAP_RECORD_SIZE;
    size -= MAP_RECORD_SIZE;
  }
  if (size > 0 && record < layout.count) DecodePartialRecord(bytes, size, cells[layout.CellOf(record)]);
}

void EncodeRecords(const FileLayout& layout, std::size_t first, std::size_t count,
                   const CubeCell* cells, std::uint8_t* bytes) {
  for (std::size_t record = first; record < first + count; ++record) {
    EncodeRecord(cells[layout.CellOf(record)], bytes);
    bytes += MAP_RECORD_SIZE;
  }
}

// Decodes `size` bytes of records that start at file record `first` (a
// plane's start when `first` is a multiple of the plane): whole planes band
// by band, the rest one by one.
void DecodeStretch(const FileLayout& layout, std::size_t first, const std::uint8_t* bytes,
                   std::size_t size, CubeCell* cells) {
  if (first % layout.plane == 0) {
    const std::size_t planeBytes = layout.plane * MAP_RECORD_SIZE;
    std::size_t wholePlanes = size / planeBytes;
    if (wholePlanes > layout.planes - first / layout.plane) {
      wholePlanes = layout.planes - first / layout.plane;
    }
    for (std::size_t done = 0; done < wholePlanes; done += PLANES_PER_BAND) {
      const std::size_t band = std::min(PLANES_PER_BAND, wholePlanes - done);
      DecodePlanes(layout, first / layout.plane + done, band, bytes + done * planeBytes, cells);
    }
    first += wholePlanes * layout.plane;
    bytes += wholePlanes * planeBytes;
    size -= wholePlanes * planeBytes;
  }
  DecodeRecords(layout, first, bytes, size, cells);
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
    case FileReadStatus::Folder: return MapFileStatus::Folder;
    case FileReadStatus::NoPermission: return MapFileStatus::NoPermission;
    case FileReadStatus::NotRegular: return MapFileStatus::NotRegular;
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

void EncodeHeader(const CubeMap& map, const StartPosition& start, std::uint8_t* out) {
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
}

// The buffer the records of a load or save pass through, at least `bytes`
// long (at most STREAM_BYTES are ever asked for); null when the memory
// cannot hold it. Kept from one load or save to the next, so that its pages
// are not made afresh each time; one per thread, as the recovery file is
// saved beside the editor's own loads and saves.
std::uint8_t* PieceBuffer(std::size_t bytes) {
  struct Kept {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
  };
  thread_local Kept kept;
  if (kept.size < bytes) {
    kept.data.reset();
    kept.size = 0;
    try {
      kept.data.reset(new std::uint8_t[bytes]);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    kept.size = bytes;
  }
  return kept.data.get();
}

// How a map's records are cut into pieces of at most STREAM_BYTES: whole
// planes when one fits, else whole rows (a row, at most 32,768 records,
// always fits). Never larger than the records themselves.
struct StreamPieces {
  bool wholePlanes;
  std::size_t records;  // records in a full piece
  std::size_t bytes;    // its size

  explicit StreamPieces(const FileLayout& layout) {
    const std::size_t planeBytes = layout.plane * MAP_RECORD_SIZE;
    wholePlanes = planeBytes <= STREAM_BYTES;
    const std::size_t unit = wholePlanes ? layout.plane : layout.columns;
    const std::size_t units = STREAM_BYTES / (unit * MAP_RECORD_SIZE);
    records = std::min(layout.count, units * unit);
    bytes = records * MAP_RECORD_SIZE;
  }
};

// ReadMapFile on an open file: the header, then the records piece by piece
// straight into the new grid.
MapFileStatus ReadOpenMapFile(FileStream& stream, CubeMap& map, StartPosition& start) {
  if (stream.length == 0) return MapFileStatus::Empty;
  std::uint8_t head[MAP_HEADER_SIZE];
  const std::int64_t got = FileStreamRead(stream, head, sizeof head);
  if (got < 0) return MapFileStatus::Unreadable;
  MapHeader header;
  const MapFileStatus status = StatusOf(
      DecodeMapHeader(std::span<const std::uint8_t>(head, static_cast<std::size_t>(got)), header));
  if (status != MapFileStatus::Ok) return status;
  // Records missing at the end stay as the resize left them: all zero.
  CubeMap loaded;
  if (!ResizeCubeMap(loaded, header.maxX, header.maxY, header.maxZ)) return MapFileStatus::NoMemory;
  if (static_cast<std::size_t>(got) == MAP_HEADER_SIZE) {
    const FileLayout layout(loaded);
    const StreamPieces pieces(layout);
    std::uint8_t* const buffer = PieceBuffer(pieces.bytes);
    if (buffer == nullptr) return MapFileStatus::NoMemory;
    // Nothing beyond the last record the bounds call for is read.
    for (std::size_t first = 0; first < layout.count; first += pieces.records) {
      const std::size_t wanted = std::min(pieces.records, layout.count - first) * MAP_RECORD_SIZE;
      const std::int64_t read = FileStreamRead(stream, buffer, wanted);
      if (read < 0) return MapFileStatus::Unreadable;
      DecodeStretch(layout, first, buffer, static_cast<std::size_t>(read), loaded.cells.data());
      if (static_cast<std::size_t>(read) < wanted) break;  // the file ends here
    }
  }
  map = std::move(loaded);
  start = header.start;
  return MapFileStatus::Ok;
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

  // Records missing at the end stay as the resize left them: all zero.
  const FileLayout layout(map);
  const std::size_t cellBytes = bytes.size() > MAP_HEADER_SIZE ? bytes.size() - MAP_HEADER_SIZE : 0;
  const std::size_t used = std::min(cellBytes, layout.count * MAP_RECORD_SIZE);
  if (used > 0) DecodeStretch(layout, 0, bytes.data() + MAP_HEADER_SIZE, used, map.cells.data());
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
  EncodeHeader(map, start, bytes.data());
  const FileLayout layout(map);
  for (std::size_t p = 0; p < layout.planes; p += PLANES_PER_BAND) {
    EncodePlanes(layout, p, std::min(PLANES_PER_BAND, layout.planes - p), map.cells.data(),
                 bytes.data() + MAP_HEADER_SIZE + p * layout.plane * MAP_RECORD_SIZE);
  }
  return true;
}

MapFileStatus ReadMapFile(const std::string& name, CubeMap& map, StartPosition& start) {
  FileStream stream;
  MapFileStatus status = StatusOf(OpenFileStream(name, stream));
  if (status != MapFileStatus::Ok) return status;
  const MapFileStatus result = ReadOpenMapFile(stream, map, start);
  CloseFileStream(stream);
  return result;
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
  const FileLayout layout(map);
  const StreamPieces pieces(layout);
  std::uint8_t* const buffer = PieceBuffer(pieces.bytes);
  if (buffer == nullptr) {
    error = std::strerror(ENOMEM);
    return false;
  }
  FileReplacement file;
  if (!BeginReplacingFile(name, file, error)) return false;
  std::uint8_t header[MAP_HEADER_SIZE];
  EncodeHeader(map, start, header);
  if (!ReplacementWrite(file, header, sizeof header, error)) return false;
  for (std::size_t first = 0; first < layout.count; first += pieces.records) {
    const std::size_t count = std::min(pieces.records, layout.count - first);
    if (pieces.wholePlanes) {
      const std::size_t firstPlane = first / layout.plane;
      const std::size_t planeCount = count / layout.plane;
      for (std::size_t p = 0; p < planeCount; p += PLANES_PER_BAND) {
        EncodePlanes(layout, firstPlane + p, std::min(PLANES_PER_BAND, planeCount - p),
                     map.cells.data(), buffer + p * layout.plane * MAP_RECORD_SIZE);
      }
    } else {
      EncodeRecords(layout, first, count, map.cells.data(), buffer);
    }
    if (!ReplacementWrite(file, buffer, count * MAP_RECORD_SIZE, error)) return false;
  }
  return FinishReplacingFile(file, error);
}

}  // namespace cme
