// The glTF and OBJ files of an export, read back: tinygltf's loader for
// glTF, plain text for OBJ and MTL.
#include "export/map_export.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "support/working_folder.h"
#include "support/test_paths.h"

namespace cme {
namespace {

constexpr std::int64_t WALL = 7;     // a texture with a picture
constexpr std::int64_t MISSING = 5;  // a texture whose picture is missing

// One cube at (1, 1, 1): its −z face shows the missing texture, the other
// five the wall, 3 across and 2 up.
CubeMap OneCube() {
  CubeMap map;
  ResizeCubeMap(map, 2, 2, 2);
  CubeCell& cell = CellAt(map, 1, 1, 1);
  cell.solid = 1;
  for (FaceParams& face : cell.faces) face = FaceParams{WALL, 3, 2};
  cell.faces[0].texture = MISSING;
  return map;
}

// A 2 x 2 picture: red, green on top; blue, white below.
TextureImages Pictures() {
  TextureImages images;
  images[WALL].width = 2;
  images[WALL].height = 2;
  images[WALL].rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return images;
}

const StartPosition START{150, 160, 170, 30, 10, 5};

std::vector<ExportFile> Export(ExportFormat format, double scale = 1.0) {
  ExportOptions options;
  options.metresPerCell = scale;
  options.baseName = "cube";
  std::vector<ExportFile> files;
  std::string error;
  EXPECT_TRUE(ExportMap(OneCube(), START, Pictures(), format, options, files, error)) << error;
  return files;
}

template <typename T>
std::vector<T> AccessorValues(const tinygltf::Model& model, int index) {
  const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(index)];
  const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
  const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
  const std::size_t per = accessor.type == TINYGLTF_TYPE_VEC3 ? 3 : accessor.type == TINYGLTF_TYPE_VEC2 ? 2 : 1;
  std::vector<T> values(accessor.count * per);
  std::memcpy(values.data(), data.data() + view.byteOffset + accessor.byteOffset, values.size() * sizeof(T));
  return values;
}

const tinygltf::Primitive* PrimitiveOf(const tinygltf::Model& model, const std::string& material) {
  for (const tinygltf::Primitive& p : model.meshes.at(0).primitives) {
    if (model.materials.at(static_cast<std::size_t>(p.material)).name == material) return &p;
  }
  return nullptr;
}

TEST(GltfExportTest, GlbHoldsTheFacesTexturesAndStartCamera) {
  const std::vector<ExportFile> files = Export(ExportFormat::Glb, 2.0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "cube.glb");
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err, warn;
  ASSERT_TRUE(loader.LoadBinaryFromMemory(&model, &err, &warn, files[0].bytes.data(),
                                          static_cast<unsigned>(files[0].bytes.size())))
      << err;
  ASSERT_EQ(model.meshes.size(), 1u);
  ASSERT_EQ(model.meshes[0].primitives.size(), 2u);

  // The wall: five faces, two triangles each over four vertices of its own,
  // a picture repeated by the sampler, upright (red at its top left).
  const tinygltf::Primitive* wall = PrimitiveOf(model, "texture07");
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->mode, TINYGLTF_MODE_TRIANGLES);
  EXPECT_EQ(AccessorValues<std::uint32_t>(model, wall->indices).size(), 30u);
  const auto positions = AccessorValues<float>(model, wall->attributes.at("POSITION"));
  EXPECT_EQ(positions.size(), 20u * 3);
  for (float p : positions) EXPECT_TRUE(p == 2.0f || p == 4.0f) << p;  // cell 1..2 at 2 m a cell
  const auto uv = AccessorValues<float>(model, wall->attributes.at("TEXCOORD_0"));
  for (std::size_t n = 0; n < uv.size(); n += 2) {
    EXPECT_TRUE(uv[n] == 0.0f || uv[n] == 3.0f) << uv[n];
    // v = 1 − t: t runs 0..2 from the picture's bottom, v from its top.
    EXPECT_TRUE(uv[n + 1] == 1.0f || uv[n + 1] == -1.0f) << uv[n + 1];
  }
  const tinygltf::Material& wallMaterial = model.materials[static_cast<std::size_t>(wall->material)];
  ASSERT_GE(wallMaterial.pbrMetallicRoughness.baseColorTexture.index, 0);
  const tinygltf::Texture& texture =
      model.textures[static_cast<std::size_t>(wallMaterial.pbrMetallicRoughness.baseColorTexture.index)];
  const tinygltf::Sampler& sampler = model.samplers.at(static_cast<std::size_t>(texture.sampler));
  EXPECT_EQ(sampler.wrapS, TINYGLTF_TEXTURE_WRAP_REPEAT);
  EXPECT_EQ(sampler.wrapT, TINYGLTF_TEXTURE_WRAP_REPEAT);
  const tinygltf::Image& image = model.images.at(static_cast<std::size_t>(texture.source));
  EXPECT_EQ(image.mimeType, "image/png");
  EXPECT_GE(image.bufferView, 0);
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  const std::size_t channels = static_cast<std::size_t>(image.component);
  EXPECT_EQ(image.image[0], 255);             // top left red
  EXPECT_EQ(image.image[1], 0);
  EXPECT_EQ(image.image[2 * channels + 2], 255);  // bottom left blue
  EXPECT_EQ(image.image[2 * channels + 0], 0);
  EXPECT_EQ(wallMaterial.pbrMetallicRoughness.metallicFactor, 0.0);

  // The missing picture: one face, plain white, no texture.
  const tinygltf::Primitive* missing = PrimitiveOf(model, "texture05");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(AccessorValues<std::uint32_t>(model, missing->indices).size(), 6u);
  const tinygltf::Material& white = model.materials[static_cast<std::size_t>(missing->material)];
  EXPECT_EQ(white.pbrMetallicRoughness.baseColorTexture.index, -1);
  EXPECT_EQ(white.pbrMetallicRoughness.baseColorFactor, (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(model.images.size(), 1u);

  // The start position: a camera node at 2 m a cell.
  ASSERT_EQ(model.cameras.size(), 1u);
  EXPECT_EQ(model.cameras[0].type, "perspective");
  EXPECT_DOUBLE_EQ(model.cameras[0].perspective.yfov, std::numbers::pi / 2);
  const tinygltf::Node* start = nullptr;
  for (const tinygltf::Node& node : model.nodes) {
    if (node.camera == 0) start = &node;
  }
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->translation, (std::vector<double>{3.0, 3.2, 3.4}));
  ASSERT_EQ(start->rotation.size(), 4u);
  ASSERT_EQ(model.scenes.size(), 1u);
  EXPECT_EQ(model.scenes[0].nodes.size(), 2u);
}

// A 3 x 3 rotation matrix of glRotatef(angle, x, y, z) for a unit axis.
using Matrix = std::array<std::array<double, 3>, 3>;
Matrix GlRotate(double degrees, double x, double y, double z) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  return {{{x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
           {y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s},
           {x * z * (1 - c) - y * s, y * z * (1 - c) + x * s, z * z * (1 - c) + c}}};
}
Matrix Times(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}
std::array<double, 3> Rotate(const double q[4], std::array<double, 3> v) {
  // v' = v + 2w (u × v) + 2 u × (u × v), u = (x, y, z)
  const double ux = q[0], uy = q[1], uz = q[2], w = q[3];
  const double cx = uy * v[2] - uz * v[1], cy = uz * v[0] - ux * v[2], cz = ux * v[1] - uy * v[0];
  return {v[0] + 2 * w * cx + 2 * (uy * cz - uz * cy), v[1] + 2 * w * cy + 2 * (uz * cx - ux * cz),
          v[2] + 2 * w * cz + 2 * (ux * cy - uy * cx)};
}

// The camera node turns a glTF camera (looking along −z, +y up) as the
// start marker's rotations turn the marker: glRotatef(pan, 0, −1, 0),
// glRotatef(tilt, −1, 0, 0), glRotatef(roll, 0, 0, 1). At pan 90 the view
// runs along +x, at tilt 90 straight down, as the camera moves forward.
TEST(GltfExportTest, StartCameraTurnsLikeTheEditorsCamera) {
  const struct {
    std::int64_t pan, tilt, roll;
    std::array<double, 3> forward;
  } cases[] = {{0, 0, 0, {0, 0, -1}},   {90, 0, 0, {1, 0, 0}},    {180, 0, 0, {0, 0, 1}},
               {0, 90, 0, {0, -1, 0}},  {0, 0, 30, {0, 0, -1}},   {-45, 20, 0, {0, 0, 0}},
               {200, -35, 70, {0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pan << " " << c.tilt << " " << c.roll);
    const StartPose pose = StartPoseOf(StartPosition{100, 200, 300, c.pan, c.tilt, c.roll}, 1.0);
    EXPECT_DOUBLE_EQ(pose.translation[0], 1.0);
    EXPECT_DOUBLE_EQ(pose.translation[2], 3.0);
    const Matrix m = Times(Times(GlRotate(static_cast<double>(c.pan), 0, -1, 0),
                                 GlRotate(static_cast<double>(c.tilt), -1, 0, 0)),
                           GlRotate(static_cast<double>(c.roll), 0, 0, 1));
    const std::array<std::array<double, 3>, 2> axes = {{{0, 0, -1}, {0, 1, 0}}};
    for (const auto& axis : axes) {
      const auto got = Rotate(pose.rotation, axis);
      for (int r = 0; r < 3; ++r) {
        const double want = m[r][0] * axis[0] + m[r][1] * axis[1] + m[r][2] * axis[2];
        EXPECT_NEAR(got[r], want, 1e-12);
      }
    }
    if (c.forward != std::array<double, 3>{0, 0, 0}) {
      const auto got = Rotate(pose.rotation, {0, 0, -1});
      for (int r = 0; r < 3; ++r) EXPECT_NEAR(got[r], c.forward[r], 1e-12);
    }
  }
}

// A .gltf names its pictures and its buffer, files beside it; read from a
// folder, the model's geometry is the .glb's.
class GltfFilesTest : public test::WorkingFolderTest {};

TEST_F(GltfFilesTest, GltfNamesItsPicturesAndItsBufferBesideIt) {
  const std::vector<ExportFile> files = Export(ExportFormat::Gltf);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "cube_texture07.png");
  EXPECT_EQ(files[1].name, "cube.bin");
  EXPECT_EQ(files[2].name, "cube.gltf");
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), files[0].bytes.begin()));
  const std::string text(files[2].bytes.begin(), files[2].bytes.end());
  EXPECT_NE(text.find("\"uri\": \"cube_texture07.png\""), std::string::npos) << text.substr(0, 400);
  const auto json = nlohmann::json::parse(text);
  ASSERT_EQ(json["buffers"].size(), 1u);
  EXPECT_EQ(json["buffers"][0]["uri"], "cube.bin");
  EXPECT_EQ(json["buffers"][0]["byteLength"], files[1].bytes.size());
  for (const ExportFile& file : files) {
    std::ofstream(file.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.bytes.data()),
               static_cast<std::streamsize>(file.bytes.size()));
  }
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string err, warn;
  loader.SetImageLoader(
      [](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*,
         int, void*) { return true; },
      nullptr);
  ASSERT_TRUE(loader.LoadASCIIFromFile(&model, &err, &warn, "cube.gltf")) << err;
  ASSERT_EQ(model.meshes.at(0).primitives.size(), 2u);

  // The same accessors over the same bytes as the .glb's.
  const std::vector<ExportFile> glb = Export(ExportFormat::Glb);
  tinygltf::Model binary;
  ASSERT_TRUE(loader.LoadBinaryFromMemory(&binary, &err, &warn, glb[0].bytes.data(),
                                          static_cast<unsigned>(glb[0].bytes.size())))
      << err;
  ASSERT_EQ(model.accessors.size(), binary.accessors.size());
  for (std::size_t a = 0; a < model.accessors.size(); ++a) {
    const int index = static_cast<int>(a);
    if (model.accessors[a].componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
      EXPECT_EQ(AccessorValues<float>(model, index), AccessorValues<float>(binary, index)) << a;
    } else {
      EXPECT_EQ(AccessorValues<std::uint32_t>(model, index),
                AccessorValues<std::uint32_t>(binary, index)) << a;
    }
  }
}

std::size_t CountLines(const std::string& text, const std::string& start) {
  std::size_t count = 0, at = 0;
  while (at < text.size()) {
    if (text.compare(at, start.size(), start) == 0) ++count;
    const auto end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

TEST(ObjExportTest, QuadsPerMaterialAMaterialLibraryAndTheStartAsAComment) {
  const std::vector<ExportFile> files = Export(ExportFormat::Obj, 2.0);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "cube_texture07.png");
  EXPECT_EQ(files[1].name, "cube.mtl");
  EXPECT_EQ(files[2].name, "cube.obj");
  const std::string mtl(files[1].bytes.begin(), files[1].bytes.end());
  const std::string obj(files[2].bytes.begin(), files[2].bytes.end());
  EXPECT_EQ(CountLines(mtl, "newmtl "), 2u);
  EXPECT_EQ(CountLines(mtl, "map_Kd "), 1u);  // the missing picture: plain white
  EXPECT_NE(mtl.find("newmtl texture07\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\nmap_Kd cube_texture07.png\n"),
            std::string::npos) << mtl;
  EXPECT_NE(obj.find("mtllib cube.mtl\n"), std::string::npos);
  EXPECT_NE(obj.find("# start position (m): 3 3.2 3.4\n"), std::string::npos) << obj.substr(0, 600);
  EXPECT_NE(obj.find("pan 30 tilt 10 roll 5"), std::string::npos);
  EXPECT_EQ(CountLines(obj, "v "), 24u);
  EXPECT_EQ(CountLines(obj, "vt "), 24u);
  EXPECT_EQ(CountLines(obj, "f "), 6u);
  EXPECT_NE(obj.find("usemtl texture05\nf 1/1 2/2 3/3 4/4\n"), std::string::npos);
  // Texture coordinates as the renderer gives them (OBJ's t = 0 is the
  // picture's bottom, as in OpenGL).
  EXPECT_NE(obj.find("vt 3 2\n"), std::string::npos);
  EXPECT_EQ(obj.find("vt 3 -1\n"), std::string::npos);
}

// A map with four groups of faces: a texture with a picture (7), one whose
// picture is missing (5), faces naming a texture above 24, repetitions of
// 0 to 4; at 0.37 m a cell, so that coordinates need their shortest exact
// digits. Its .glb and .obj files were written by the exporter that built
// the whole file in memory; they are pinned here byte for byte.
CubeMap GoldenMap() {
  CubeMap map;
  ResizeCubeMap(map, 3, 2, 2);
  const auto fill = [&](std::int64_t i, std::int64_t j, std::int64_t k, std::uint16_t texture,
                        std::uint8_t repeatX, std::uint8_t repeatY) {
    CubeCell& cell = CellAt(map, i, j, k);
    cell.solid = 1;
    for (std::size_t slot = 0; slot < 6; ++slot) {
      cell.faces[slot] =
          FaceParams{texture, static_cast<std::uint8_t>(repeatX + slot % 2), repeatY};
    }
  };
  fill(1, 1, 1, 7, 3, 2);
  fill(2, 1, 1, 5, 1, 4);
  fill(0, 0, 0, 300, 2, 2);
  fill(3, 2, 2, 7, 0, 0);
  CellAt(map, 1, 1, 1).faces[5].texture = 5;
  CellAt(map, 2, 1, 1).faces[0].texture = 300;
  return map;
}

std::vector<std::uint8_t> DataFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(cme::test::TestDataDir()) / "export" / name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

TEST(ExportTest, GlbAndObjBytesStayAsPinned) {
  TextureImages images;
  images[7].width = 3;
  images[7].height = 2;
  images[7].rgba = {255, 0,  0,  255, 0,  255, 0,   255, 0,   0,  255, 255,
                    255, 255, 255, 255, 10, 20,  30,  255, 200, 100, 50, 255};
  ExportOptions options;
  options.metresPerCell = 0.37;
  options.baseName = "golden";
  options.sourceName = "golden.cbm";
  options.generator = "cbm test";
  const struct {
    ExportFormat format;
    std::vector<std::string> names;
  } cases[] = {{ExportFormat::Glb, {"golden.glb"}},
               {ExportFormat::Obj, {"golden_texture07.png", "golden.mtl", "golden.obj"}}};
  for (const auto& c : cases) {
    std::vector<ExportFile> files;
    std::string error;
    ASSERT_TRUE(ExportMap(GoldenMap(), START, images, c.format, options, files, error)) << error;
    ASSERT_EQ(files.size(), c.names.size());
    for (std::size_t n = 0; n < files.size(); ++n) {
      EXPECT_EQ(files[n].name, c.names[n]);
      const std::vector<std::uint8_t> pinned = DataFile(c.names[n]);
      ASSERT_FALSE(pinned.empty()) << c.names[n];
      EXPECT_TRUE(files[n].bytes == pinned) << c.names[n] << ": " << files[n].bytes.size()
                                            << " bytes, pinned " << pinned.size();
    }
  }
}

// Each POSITION accessor states the smallest and largest coordinate of
// its vertices, as glTF asks, exactly those of the floats in the buffer;
// the start camera's far plane lies beyond the farthest of them. Cells of
// a few textures scattered over a grid, on every slot, at scales whose
// coordinates are not whole numbers.
TEST(GltfExportTest, PositionBoundsAreThoseOfTheVertices) {
  CubeMap map;
  ResizeCubeMap(map, 6, 5, 7);
  std::uint32_t x = 2463534242u;
  for (CubeCell& cell : map.cells) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    cell.solid = (x & 3) == 0;
    for (FaceParams& face : cell.faces) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      face = FaceParams{static_cast<std::uint16_t>(x % 3 == 2 ? 300 : x % 3), 1, 1};
    }
  }
  for (const double scale : {0.37, 1.0 / 3.0, 2.5e-3}) {
    SCOPED_TRACE(scale);
    ExportOptions options;
    options.metresPerCell = scale;
    std::vector<ExportFile> files;
    std::string error;
    ASSERT_TRUE(ExportMap(map, START, TextureImages{}, ExportFormat::Glb, options, files, error))
        << error;
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromMemory(&model, &err, &warn, files.at(0).bytes.data(),
                                            static_cast<unsigned>(files[0].bytes.size())))
        << err;
    ASSERT_EQ(model.meshes.at(0).primitives.size(), 3u);
    double span = 0;
    for (const tinygltf::Primitive& primitive : model.meshes[0].primitives) {
      const int index = primitive.attributes.at("POSITION");
      const std::vector<float> positions = AccessorValues<float>(model, index);
      ASSERT_GT(positions.size(), 3u * 4 * 10);
      std::vector<double> low(3, std::numeric_limits<double>::infinity());
      std::vector<double> high(3, -std::numeric_limits<double>::infinity());
      for (std::size_t n = 0; n < positions.size(); ++n) {
        low[n % 3] = std::min(low[n % 3], static_cast<double>(positions[n]));
        high[n % 3] = std::max(high[n % 3], static_cast<double>(positions[n]));
        span = std::max(span, static_cast<double>(std::fabs(positions[n])));
      }
      const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
      EXPECT_EQ(accessor.minValues, low);
      EXPECT_EQ(accessor.maxValues, high);
    }
    const StartPose pose = StartPoseOf(START, scale);
    for (const double t : pose.translation) span = std::max(span, std::fabs(t));
    ASSERT_EQ(model.cameras.size(), 1u);
    EXPECT_EQ(model.cameras[0].perspective.zfar, std::max(8.0 * scale, 4.0 * span));
  }
}

// Picture names in a .gltf are URIs: every byte but letters, digits and
// "-._~" is written as %XX, so that "#" does not start a fragment, "%"
// does not start an escape and names in any script stay one relative
// reference. The files themselves keep the plain name.
TEST(GltfExportTest, PictureReferencesArePercentEncoded) {
  const struct {
    const char* base;
    const char* uri;
  } cases[] = {
      {"cube", "cube_texture07.png"},
      {"level #2 100% done", "level%20%232%20100%25%20done_texture07.png"},
      {"a?b&c=d;e:f@g+h,i$j!k'l(m)n*o[p]", "a%3Fb%26c%3Dd%3Be%3Af%40g%2Bh%2Ci%24j%21k%27l%28m%29n%2Ao%5Bp%5D"
                                           "_texture07.png"},
      {"back\\slash~x-y.z", "back%5Cslash~x-y.z_texture07.png"},
      {"caf\xc3\xa9 \xe5\x9c\xb0\xe5\x9b\xbe", "caf%C3%A9%20%E5%9C%B0%E5%9B%BE_texture07.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    ExportOptions options;
    options.baseName = c.base;
    std::vector<ExportFile> files;
    std::string error;
    ASSERT_TRUE(ExportMap(OneCube(), START, Pictures(), ExportFormat::Gltf, options, files, error))
        << error;
    const ExportFile& gltf = files.back();
    const std::string text(gltf.bytes.begin(), gltf.bytes.end());
    const auto json = nlohmann::json::parse(text);
    ASSERT_EQ(json["images"].size(), 1u);
    EXPECT_EQ(json["images"][0]["uri"], std::string(c.uri));
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const ExportFile& f) {
      return f.name == std::string(c.base) + "_texture07.png";
    }));
  }
}

// Positions are 32-bit floats in both formats: a scale that puts the far
// corner of the map beyond the largest float is refused with the reason,
// and no file is made; the largest scale that fits is exported.
TEST(ExportTest, AScaleWhoseCoordinatesDoNotFitAFloatIsRefused) {
  const double fits = std::numeric_limits<float>::max() / 3;  // OneCube's far corner: 3 cells
  const struct {
    double scale;
    bool exported;
  } cases[] = {{1e300, false}, {1e39, false}, {fits * 1.01, false}, {fits * 0.99, true},
               {1e30, true}};
  for (const auto& c : cases) {
    for (const ExportFormat format : {ExportFormat::Glb, ExportFormat::Gltf, ExportFormat::Obj}) {
      SCOPED_TRACE(::testing::Message() << c.scale << " format " << static_cast<int>(format));
      ExportOptions options;
      options.metresPerCell = c.scale;
      std::vector<ExportFile> files;
      std::string error;
      EXPECT_EQ(ExportMap(OneCube(), START, Pictures(), format, options, files, error), c.exported)
          << error;
      if (c.exported) continue;
      EXPECT_TRUE(files.empty());
      EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }
  }
}

TEST(ExportFormatTest, TheEndingOfTheOutputNameChoosesTheFormat) {
  const struct {
    const char* name;
    bool known;
    ExportFormat format;
  } cases[] = {{"a.glb", true, ExportFormat::Glb},    {"dir.x/a.GLTF", true, ExportFormat::Gltf},
               {"a.obj", true, ExportFormat::Obj},    {"a.fbx", false, ExportFormat::Glb},
               {"glb", false, ExportFormat::Glb},     {"a.glb.txt", false, ExportFormat::Glb}};
  for (const auto& c : cases) {
    ExportFormat format = ExportFormat::Obj;
    EXPECT_EQ(ExportFormatOf(c.name, format), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.name;
    }
  }
}

TEST(ExportTest, AScaleMustBeAPositiveNumber) {
  for (const double scale : {0.0, -1.0, std::nan("")}) {
    ExportOptions options;
    options.metresPerCell = scale;
    std::vector<ExportFile> files;
    std::string error;
    EXPECT_FALSE(ExportMap(OneCube(), START, Pictures(), ExportFormat::Glb, options, files, error));
    EXPECT_TRUE(files.empty());
  }
}

}  // namespace
}  // namespace cme
