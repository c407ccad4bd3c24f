#pragma once
// Shared pieces of the world tests: a fresh working folder per test, whole
// files as bytes, and hand-made map files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"
#include "world/cube_map.h"

namespace cme::testing {

using Bytes = std::vector<std::uint8_t>;

// Each test runs in a fresh temporary folder as its working folder, with the
// scripted platform reset; the previous working folder comes back after.
class WorldTest : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    fake::Reset();
    WorkingFolderTest::SetUp();
  }
  void TearDown() override {
    WorkingFolderTest::TearDown();
    fake::Reset();
  }

  // Names of the files in the working folder, sorted.
  static std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string previous_;
  std::string folder_;
};

inline bool FileExists(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(name, error);
}

inline Bytes FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
}

// A map file header with these stored values (bounds, then the six stored
// start values as they appear in the file).
inline Bytes Header(std::int16_t bx, std::int16_t by, std::int16_t bz,
                    std::initializer_list<std::int16_t> stored = {0, 0, 0, 0, 0, 0}) {
  Bytes bytes = {'C', 'B', 'M', '1'};
  auto put = [&](std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  put(bx), put(by), put(bz);
  for (std::int16_t v : stored) put(v);
  return bytes;
}

// Whether two grids hold the same bounds and the same bytes in every cell.
inline bool SameCells(const CubeMap& a, const CubeMap& b) {
  return a.maxX == b.maxX && a.maxY == b.maxY && a.maxZ == b.maxZ &&
         a.cells.size() == b.cells.size() &&
         std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(CubeCell)) == 0;
}

// A grid of these bounds whose every byte is a pseudo-random value, solid
// flags and textures beyond the program's own range included.
inline CubeMap NoisyGrid(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ,
                         std::uint32_t seed) {
  CubeMap map;
  map.maxX = maxX, map.maxY = maxY, map.maxZ = maxZ;
  map.cells.resize(static_cast<std::size_t>((maxX + 1) * (maxY + 1) * (maxZ + 1)));
  auto* raw = reinterpret_cast<std::uint8_t*>(map.cells.data());
  std::uint32_t x = seed;
  for (std::size_t n = 0; n < map.cells.size() * sizeof(CubeCell); ++n) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    raw[n] = static_cast<std::uint8_t>(x);
  }
  return map;
}

// A test with a current map in place: a small noisy grid with its own start
// position and camera, which a refused command must leave as they are.
class CurrentMapTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    map = NoisyGrid(2, 3, 1, 99);
    start = StartPosition{11, 22, 33, 44, 55, 66};
    camera.x = 1, camera.y = 2, camera.z = 3, camera.pan = 4, camera.tilt = 5, camera.roll = 6;
    camera.vx = 7, camera.panVelocity = 8;
  }
  void ExpectUnchanged(const CubeMap& before) {
    EXPECT_TRUE(SameCells(map, before));
    EXPECT_EQ(start.originX, 11);
    EXPECT_EQ(start.originZ, 33);
    EXPECT_EQ(start.roll, 66);
    EXPECT_EQ(camera.x, 1);
    EXPECT_EQ(camera.pan, 4);
    EXPECT_EQ(camera.roll, 6);
  }

  CubeMap map;
  StartPosition start;
  Camera camera;
};

}  // namespace cme::testing
