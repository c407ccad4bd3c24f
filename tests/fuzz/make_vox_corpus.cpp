// Writes the seed corpus of the MagicaVoxel fuzz target into the folder
// given: small valid files of both versions (one voxel, the default and a
// file palette, several models placed by a scene graph with turns and
// mirrors, unknown chunks) and a few hostile ones, all made with the
// tests' own writer.
#include <cstdio>
#include <string>
#include <vector>

#include "support/vox_writer.h"

namespace {

using namespace cme::test;

// The file is closed before ok is looked at, so a short write does not leak the handle. A failing
// fclose counts as a failure too, because buffered bytes may reach the disk only then.
bool Write(const std::string& folder, const char* name, const VoxBytes& bytes) {
  const std::string path = folder + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_vox_corpus FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const VoxBytes one = SizeChunk(1, 1, 1);
  const VoxBytes voxel = XyziChunk({{0, 0, 0, 1}});
  std::vector<std::uint32_t> palette(256);
  // The product stays within 32 bits, so the 256 entries all differ; entry 2 is 0x02060A.
  for (std::size_t n = 0; n < palette.size(); ++n) palette[n] = static_cast<std::uint32_t>(n * 0x010305);

  std::vector<VoxBytes> scene = {SizeChunk(3, 2, 5), XyziChunk({{0, 0, 0, 1}, {2, 1, 4, 2}, {1, 0, 3, 9}}),
                                 SizeChunk(4, 4, 1), XyziChunk({{3, 3, 0, 7}, {0, 0, 0, 200}})};
  std::vector<int> children;
  const int turns[][6] = {{0, 1, 2, 1, 1, 1}, {1, 0, 2, -1, 1, 1}, {2, 1, 0, 1, -1, 1}, {0, 2, 1, 1, 1, -1}};
  // Ids 0 and 1 are kept for the root transform and its group. Each turn takes two ids, a
  // transform and the shape below it: 2 with 3, up to 8 with 9.
  int node = 2;
  for (const auto& t : turns) {
    const int column[3] = {t[0], t[1], t[2]}, sign[3] = {t[3], t[4], t[5]};
    scene.push_back(TransformChunk(node, node + 1, std::to_string(RotationByte(column, sign)),
                                   std::to_string(node * 3) + " -2 " + std::to_string(node)));
    // Nodes 2 and 6 show model 0, nodes 4 and 8 show model 1.
    scene.push_back(ShapeChunk(node + 1, node % 4 == 2 ? 0 : 1));
    children.push_back(node);
    node += 2;
  }
  scene.push_back(TransformChunk(0, 1, "", "1 1 1"));
  scene.push_back(GroupChunk(1, children));
  scene.push_back(Chunk("MATL", {1, 0, 0, 0, 0, 0, 0, 0}));
  scene.push_back(Chunk("LAYR", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  scene.push_back(RgbaChunk(palette));

  bool ok = true;
  // &= does not short-circuit, so the remaining files are still tried after one fails.
  ok &= Write(folder, "one-voxel.vox", VoxFile({one, voxel}));
  ok &= Write(folder, "palette.vox", VoxFile({SizeChunk(2, 3, 4), XyziChunk({{1, 2, 3, 5}, {0, 0, 0, 255}}),
                                              RgbaChunk(palette)}));
  ok &= Write(folder, "scene-200.vox", VoxFile(scene, 200));
  ok &= Write(folder, "unknown-chunks.vox",
              VoxFile({Chunk("PACK", {1, 0, 0, 0}), one, voxel, Chunk("ABCD", {1, 2, 3}, one)}));
  // Transform 0 leads to group 1, which lists node 0 as its child: a walk without a guard would
  // not end.
  ok &= Write(folder, "cycle.vox",
              VoxFile({one, voxel, TransformChunk(0, 1, "", ""), GroupChunk(1, {0})}));
  // The voxel has x = 2 in a model 2 wide, where 0 and 1 are the valid places.
  ok &= Write(folder, "outside.vox", VoxFile({SizeChunk(2, 2, 2), XyziChunk({{2, 0, 0, 1}})}));
  VoxBytes cut = VoxFile({one, voxel});
  // The lengths written earlier in the file stay as they were, so the data ends two bytes before
  // they say.
  cut.resize(cut.size() - 2);
  ok &= Write(folder, "cut.vox", cut);
  if (!ok) {
    std::fprintf(stderr, "make_vox_corpus: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
