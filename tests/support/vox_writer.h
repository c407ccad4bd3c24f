#pragma once
// A small MagicaVoxel file writer of the tests' own, written from the
// format's public notes and independent of the program's writer: files with
// any chunks, sizes and scene graphs, hostile ones included.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cme::test {

using VoxBytes = std::vector<std::uint8_t>;

inline void Put32(VoxBytes& out, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void PutString(VoxBytes& out, const std::string& text) {
  Put32(out, static_cast<std::int64_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

inline void PutDict(VoxBytes& out, const std::vector<std::pair<std::string, std::string>>& dict) {
  Put32(out, static_cast<std::int64_t>(dict.size()));
  for (const auto& [key, value] : dict) {
    PutString(out, key);
    PutString(out, value);
  }
}

// A chunk: id, content size, children size, content, children.
inline VoxBytes Chunk(const char* id, const VoxBytes& content, const VoxBytes& children = {}) {
  VoxBytes out(id, id + 4);
  Put32(out, static_cast<std::int64_t>(content.size()));
  Put32(out, static_cast<std::int64_t>(children.size()));
  out.insert(out.end(), content.begin(), content.end());
  out.insert(out.end(), children.begin(), children.end());
  return out;
}

struct TestVoxel {
  int x, y, z, index;
};

inline VoxBytes SizeChunk(std::int64_t x, std::int64_t y, std::int64_t z) {
  VoxBytes c;
  Put32(c, x);
  Put32(c, y);
  Put32(c, z);
  return Chunk("SIZE", c);
}

inline VoxBytes XyziChunk(const std::vector<TestVoxel>& voxels) {
  VoxBytes c;
  Put32(c, static_cast<std::int64_t>(voxels.size()));
  for (const TestVoxel& v : voxels) {
    c.push_back(static_cast<std::uint8_t>(v.x));
    c.push_back(static_cast<std::uint8_t>(v.y));
    c.push_back(static_cast<std::uint8_t>(v.z));
    c.push_back(static_cast<std::uint8_t>(v.index));
  }
  return Chunk("XYZI", c);
}

// RGBA: entry n is the colour of index n + 1, each given as r, g, b.
inline VoxBytes RgbaChunk(const std::vector<std::uint32_t>& rgbOfIndex) {
  VoxBytes c;
  for (std::size_t n = 1; n <= 256; ++n) {
    const std::uint32_t rgb = n < rgbOfIndex.size() ? rgbOfIndex[n] : 0;
    c.push_back(static_cast<std::uint8_t>(rgb >> 16));
    c.push_back(static_cast<std::uint8_t>(rgb >> 8));
    c.push_back(static_cast<std::uint8_t>(rgb));
    c.push_back(255);
  }
  return Chunk("RGBA", c);
}

// nTRN: node, child, layer, one frame with the rotation byte (when given,
// as its decimal text) and the translation.
inline VoxBytes TransformChunk(int node, int child, const std::string& rotation,
                               const std::string& translation) {
  VoxBytes c;
  Put32(c, node);
  std::string name = "n";
  name += std::to_string(node);
  PutDict(c, {{"_name", name}});
  Put32(c, child);
  Put32(c, -1);
  Put32(c, 0);
  Put32(c, 1);
  std::vector<std::pair<std::string, std::string>> frame;
  if (!rotation.empty()) frame.push_back({"_r", rotation});
  if (!translation.empty()) frame.push_back({"_t", translation});
  PutDict(c, frame);
  return Chunk("nTRN", c);
}

inline VoxBytes GroupChunk(int node, const std::vector<int>& children) {
  VoxBytes c;
  Put32(c, node);
  PutDict(c, {});
  Put32(c, static_cast<std::int64_t>(children.size()));
  for (int child : children) Put32(c, child);
  return Chunk("nGRP", c);
}

inline VoxBytes ShapeChunk(int node, int model) {
  VoxBytes c;
  Put32(c, node);
  PutDict(c, {});
  Put32(c, 1);
  Put32(c, model);
  PutDict(c, {});
  return Chunk("nSHP", c);
}

// "VOX ", the version, and MAIN holding the chunks.
inline VoxBytes VoxFile(const std::vector<VoxBytes>& chunks, int version = 150) {
  VoxBytes children;
  for (const VoxBytes& c : chunks) children.insert(children.end(), c.begin(), c.end());
  VoxBytes out = {'V', 'O', 'X', ' '};
  Put32(out, version);
  const VoxBytes main = Chunk("MAIN", {}, children);
  out.insert(out.end(), main.begin(), main.end());
  return out;
}

// The rotation byte of a signed permutation matrix given by the column of
// each row's non-zero entry and its sign.
inline int RotationByte(const int column[3], const int sign[3]) {
  return column[0] | column[1] << 2 | (sign[0] < 0) << 4 | (sign[1] < 0) << 5 | (sign[2] < 0) << 6;
}

}  // namespace cme::test
