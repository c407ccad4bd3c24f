// The demo map made at build time: a world worth walking, loadable, with
// every texture in sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <deque>
#include <set>
#include <string>
#include <utility>

#include "render/scene_renderer.h"
#include "world/map_file.h"
#include "world_fixture.h"
#include "support/test_paths.h"

namespace cme {
namespace {

// The build lays the run-time files out in run-files/ of the build tree,
// two folders above the program's own.
const std::string DEMO_MAP = std::string(cme::test::RunFilesDir()) + "/Mudhaven.cbm";

class DemoMap : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    ASSERT_EQ(ReadMapFile(DEMO_MAP, map, start), MapFileStatus::Ok) << DEMO_MAP;
  }
  bool Solid(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return CellAt(map, i, j, k).solid != 0;
  }
  CubeMap map;
  StartPosition start;
};

TEST_F(DemoMap, IsALargeWorldInsideASolidShell) {
  EXPECT_GE(map.maxX, 31);
  EXPECT_GE(map.maxY, 11);
  EXPECT_GE(map.maxZ, 31);
  std::size_t open = 0, shellGaps = 0, oddSolid = 0;
  for (std::int64_t i = 0; i <= map.maxX; ++i)
    for (std::int64_t j = 0; j <= map.maxY; ++j)
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        const CubeCell& cell = CellAt(map, i, j, k);
        oddSolid += cell.solid > 1;
        const bool shell = i == 0 || j == 0 || k == 0 || i == map.maxX || j == map.maxY || k == map.maxZ;
        if (cell.solid == 0) {
          ++open;
          shellGaps += shell;
        }
      }
  EXPECT_EQ(shellGaps, 0u);
  EXPECT_EQ(oddSolid, 0u);
  EXPECT_GT(open, map.cells.size() / 5) << "rooms, corridors and a courtyard to walk";
}

TEST_F(DemoMap, EveryOpenCellCanBeReachedFromTheStartOverSeveralLevels) {
  const std::int64_t si = start.originX / CELL_SIZE, sj = start.originY / CELL_SIZE,
                     sk = start.originZ / CELL_SIZE;
  ASSERT_TRUE(InsideGrid(map, si, sj, sk));
  ASSERT_FALSE(Solid(si, sj, sk)) << "the start point is in open air";
  std::vector<std::uint8_t> seen(map.cells.size(), 0);
  std::deque<std::array<std::int64_t, 3>> queue{{si, sj, sk}};
  seen[CellRecord(map, si, sj, sk)] = 1;
  std::set<std::int64_t> levels;
  std::size_t reached = 0;
  while (!queue.empty()) {
    const auto [i, j, k] = queue.front();
    queue.pop_front();
    ++reached;
    levels.insert(j);
    const std::int64_t steps[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& d : steps) {
      const std::int64_t ni = i + d[0], nj = j + d[1], nk = k + d[2];
      if (!InsideGrid(map, ni, nj, nk) || Solid(ni, nj, nk)) continue;
      const std::size_t n = CellRecord(map, ni, nj, nk);
      if (seen[n] == 0) {
        seen[n] = 1;
        queue.push_back({ni, nj, nk});
      }
    }
  }
  std::size_t open = 0;
  for (const CubeCell& cell : map.cells) open += cell.solid == 0;
  EXPECT_EQ(reached, open) << "no sealed rooms";
  EXPECT_GE(levels.size(), 8u) << "more than one storey";
}

TEST_F(DemoMap, AllTwentyFiveTexturesAndSeveralRepetitionsAreInSight) {
  // A face is in sight when the neighbour across it is open.
  const std::int64_t step[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  std::set<int> textures;
  std::set<std::pair<int, int>> repetitions;
  std::size_t blank = 0;
  for (std::int64_t i = 0; i <= map.maxX; ++i)
    for (std::int64_t j = 0; j <= map.maxY; ++j)
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        if (!Solid(i, j, k)) continue;
        for (int slot = 0; slot < 6; ++slot) {
          const std::int64_t ni = i + step[slot][0], nj = j + step[slot][1], nk = k + step[slot][2];
          if (!InsideGrid(map, ni, nj, nk) || Solid(ni, nj, nk)) continue;
          const FaceParams face = CellAt(map, i, j, k).faces[slot];
          textures.insert(face.texture);
          repetitions.insert({face.repeatX, face.repeatY});
          blank += face.repeatX == 0 || face.repeatY == 0;
        }
      }
  EXPECT_EQ(textures.size(), 25u);
  EXPECT_EQ(*textures.rbegin(), 24);
  EXPECT_GE(repetitions.size(), 4u);
  EXPECT_EQ(blank, 0u) << "no visible face with zero repetitions";
}

// A ray from the start point: `u` to the right and `v` up, both −1..1 across
// the 90-degree field of view, turned by the start's pan (right from −z)
// and tilt (down). Marches to the first solid cell and gives how far that
// was along the ray and along the view direction (the depth the far plane
// cuts at); a negative distance when the ray left the grid first.
struct RayHit {
  double distance = -1;
  double depth = -1;
};

RayHit CastFromStart(const CubeMap& map, const StartPosition& start, double u, double v) {
  const double pan = start.pan * std::numbers::pi / 180, tilt = start.tilt * std::numbers::pi / 180;
  const double forward[3] = {std::sin(pan) * std::cos(tilt), -std::sin(tilt),
                             -std::cos(pan) * std::cos(tilt)};
  const double right[3] = {std::cos(pan), 0, std::sin(pan)};
  const double up[3] = {std::sin(pan) * std::sin(tilt), std::cos(tilt),
                        -std::cos(pan) * std::sin(tilt)};
  double d[3];
  for (int a = 0; a < 3; ++a) d[a] = forward[a] + u * right[a] + v * up[a];
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double& c : d) c /= length;
  const double alongView = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
  const double eye[3] = {static_cast<double>(start.originX), static_cast<double>(start.originY),
                         static_cast<double>(start.originZ)};
  for (double distance = 0; distance < 5000; distance += 5) {
    std::int64_t cell[3];
    for (int a = 0; a < 3; ++a) {
      cell[a] = static_cast<std::int64_t>(std::floor((eye[a] + d[a] * distance) / CELL_SIZE));
    }
    if (!InsideGrid(map, cell[0], cell[1], cell[2])) return {};
    if (CellAt(map, cell[0], cell[1], cell[2]).solid != 0) return {distance, distance * alongView};
  }
  return {};
}

TEST_F(DemoMap, TheStartViewLooksAcrossOpenSpaceAtSomething) {
  const RayHit centre = CastFromStart(map, start, 0, 0);
  EXPECT_GE(centre.distance, 300) << "not staring at a wall";
}

TEST_F(DemoMap, TheStartViewIsClosedWithinTheDrawnDepth) {
  // Every ray of the view meets a solid face nearer than the far plane, so
  // the first picture shows no empty black beyond what is drawn.
  std::size_t open = 0;
  double deepest = 0;
  for (int a = -20; a <= 20; ++a) {
    for (int b = -20; b <= 20; ++b) {
      const RayHit hit = CastFromStart(map, start, a / 20.0, b / 20.0);
      if (hit.distance < 0 || hit.depth > VIEW_FAR - 10) ++open;
      deepest = std::max(deepest, hit.depth);
    }
  }
  EXPECT_EQ(open, 0u) << "deepest hit " << deepest;
}

}  // namespace
}  // namespace cme
