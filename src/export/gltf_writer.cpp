// glTF 2.0 through tinygltf: one mesh with a primitive per texture, a
// material per primitive, the start position as a camera node.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <ostream>
#include <streambuf>

#include <tiny_gltf.h>

#include "export/export_writers.h"

namespace cme {
namespace {

constexpr std::size_t ALIGN = 4;

std::size_t Aligned(std::size_t size) { return (size + ALIGN - 1) / ALIGN * ALIGN; }

// Appends a buffer view of `size` bytes at the buffer's end (4-byte
// aligned) and gives its number; `at` receives where its bytes go.
int AddView(tinygltf::Model& model, std::size_t size, int target, std::uint8_t*& at) {
  auto& bytes = model.buffers[0].data;
  const std::size_t offset = Aligned(bytes.size());
  bytes.resize(offset + size);
  at = bytes.data() + offset;
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = offset;
  view.byteLength = size;
  view.target = target;
  model.bufferViews.push_back(view);
  return static_cast<int>(model.bufferViews.size() - 1);
}

// The same with the bytes copied in.
int AddView(tinygltf::Model& model, const void* data, std::size_t size, int target) {
  std::uint8_t* at = nullptr;
  const int view = AddView(model, size, target, at);
  if (size > 0) std::memcpy(at, data, size);
  return view;
}

// A stream that appends to a byte list, so that the library's output lands
// in the file's bytes without passing through a string.
class ByteSink : public std::streambuf {
 public:
  explicit ByteSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    bytes_.insert(bytes_.end(), reinterpret_cast<const std::uint8_t*>(data),
                  reinterpret_cast<const std::uint8_t*>(data) + count);
    return count;
  }
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      bytes_.push_back(static_cast<std::uint8_t>(ch));
    }
    return traits_type::not_eof(ch);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

int AddAccessor(tinygltf::Model& model, int view, int componentType, std::size_t count, int type,
                std::vector<double> min = {}, std::vector<double> max = {}) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.byteOffset = 0;
  accessor.componentType = componentType;
  accessor.count = count;
  accessor.type = type;
  accessor.minValues = std::move(min);
  accessor.maxValues = std::move(max);
  model.accessors.push_back(accessor);
  return static_cast<int>(model.accessors.size() - 1);
}

// The group's geometry as accessors; gives the primitive.
tinygltf::Primitive AddGroup(tinygltf::Model& model, const MeshGroup& group) {
  const std::size_t vertices = group.positions.size() / 3;
  std::vector<double> min(3, std::numeric_limits<double>::infinity());
  std::vector<double> max(3, -std::numeric_limits<double>::infinity());
  for (std::size_t v = 0; v < vertices; ++v) {
    for (int a = 0; a < 3; ++a) {
      const double value = group.positions[3 * v + static_cast<std::size_t>(a)];
      min[a] = std::min(min[a], value);
      max[a] = std::max(max[a], value);
    }
  }
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  const int positionView = AddView(model, group.positions.data(), group.positions.size() * 4,
                                   TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.attributes["POSITION"] =
      AddAccessor(model, positionView, TINYGLTF_COMPONENT_TYPE_FLOAT, vertices,
                  TINYGLTF_TYPE_VEC3, std::move(min), std::move(max));

  // glTF puts v = 0 at the picture's top row, the renderer t = 0 at its
  // bottom row: v = 1 − t shows the same texel, and the span of a face
  // stays its repetition count.
  std::uint8_t* at = nullptr;
  const int uvView =
      AddView(model, group.texcoords.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER, at);
  for (std::size_t n = 0; n < group.texcoords.size(); n += 2) {
    const float uv[2] = {group.texcoords[n], 1.0f - group.texcoords[n + 1]};
    std::memcpy(at + 4 * n, uv, sizeof uv);
  }
  primitive.attributes["TEXCOORD_0"] =
      AddAccessor(model, uvView, TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC2);

  // Two triangles per face over its four vertices, both counter-clockwise
  // seen from outside.
  const std::size_t faces = group.FaceCount();
  const int indexView =
      AddView(model, faces * 6 * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, at);
  for (std::size_t f = 0; f < faces; ++f) {
    const auto base = static_cast<std::uint32_t>(4 * f);
    const std::uint32_t tri[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    std::memcpy(at + 24 * f, tri, sizeof tri);
  }
  primitive.indices = AddAccessor(model, indexView, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                  faces * 6, TINYGLTF_TYPE_SCALAR);
  return primitive;
}

// The material of a group: its picture repeated (sampler wrap REPEAT,
// linear filters as the editor's), or plain white without one. Not metallic,
// fully rough, both sides shown: the editor culls no face.
int AddMaterial(tinygltf::Model& model, const MeshGroup& group, const ExportPictures& pictures,
                bool binary, const ExportOptions& options, std::vector<ExportFile>& files) {
  tinygltf::Material material;
  material.name = MaterialName(group.texture);
  material.doubleSided = true;
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = 1.0;
  if (pictures.Has(group.texture)) {
    const auto& png = pictures.png[static_cast<std::size_t>(group.texture)];
    if (model.samplers.empty()) {
      tinygltf::Sampler sampler;
      sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
      sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
      sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
      sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
      model.samplers.push_back(sampler);
    }
    tinygltf::Image image;
    image.name = material.name;
    if (binary) {
      image.mimeType = "image/png";
      image.bufferView = AddView(model, png.data(), png.size(), 0);
    } else {
      image.uri = TexturePngName(options.baseName, group.texture);
      files.push_back(ExportFile{image.uri, png});
    }
    model.images.push_back(image);
    tinygltf::Texture texture;
    texture.sampler = 0;
    texture.source = static_cast<int>(model.images.size() - 1);
    model.textures.push_back(texture);
    material.pbrMetallicRoughness.baseColorTexture.index =
        static_cast<int>(model.textures.size() - 1);
  }
  model.materials.push_back(material);
  return static_cast<int>(model.materials.size() - 1);
}

}  // namespace

bool WriteGltfFiles(const MapMesh& mesh, const StartPosition& start,
                    const ExportPictures& pictures, bool binary, const ExportOptions& options,
                    std::vector<ExportFile>& files, std::string& error) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = options.generator;
  model.buffers.resize(1);
  std::size_t bytes = 0;
  for (const MeshGroup& group : mesh.groups) {
    bytes += Aligned(group.positions.size() * 4) + Aligned(group.texcoords.size() * 4) +
             group.FaceCount() * 24;
  }
  model.buffers[0].data.reserve(bytes);

  tinygltf::Mesh gltfMesh;
  gltfMesh.name = options.baseName;
  for (const MeshGroup& group : mesh.groups) {
    tinygltf::Primitive primitive = AddGroup(model, group);
    primitive.material = AddMaterial(model, group, pictures, binary, options, files);
    gltfMesh.primitives.push_back(primitive);
  }

  tinygltf::Scene scene;
  scene.name = options.baseName;
  if (!gltfMesh.primitives.empty()) {
    model.meshes.push_back(gltfMesh);
    tinygltf::Node node;
    node.name = options.baseName;
    node.mesh = 0;
    model.nodes.push_back(node);
    scene.nodes.push_back(static_cast<int>(model.nodes.size() - 1));
  }
  if (model.buffers[0].data.empty()) model.buffers.clear();

  // The start view: the editor's vertical field of view, its near plane of
  // one world unit, and a far plane beyond the whole map.
  const double unit = options.metresPerCell / static_cast<double>(CELL_SIZE);
  tinygltf::Camera camera;
  camera.type = "perspective";
  camera.name = "start";
  camera.perspective.yfov = std::numbers::pi / 2;
  camera.perspective.znear = unit;
  double span = 0;
  for (const MeshGroup& group : mesh.groups) {
    for (float p : group.positions) span = std::max(span, static_cast<double>(std::fabs(p)));
  }
  const StartPose pose = StartPoseOf(start, options.metresPerCell);
  for (const double t : pose.translation) span = std::max(span, std::fabs(t));
  camera.perspective.zfar = std::max(8.0 * options.metresPerCell, 4.0 * span);
  model.cameras.push_back(camera);
  tinygltf::Node startNode;
  startNode.name = "start";
  startNode.camera = 0;
  startNode.translation.assign(pose.translation, pose.translation + 3);
  startNode.rotation.assign(pose.rotation, pose.rotation + 4);
  model.nodes.push_back(startNode);
  scene.nodes.push_back(static_cast<int>(model.nodes.size() - 1));
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  tinygltf::TinyGLTF writer;
  writer.SetImageWriter(nullptr, nullptr);  // pictures are PNG bytes already
  // A .glb states its whole length in 32 bits; the library would wrap it
  // silently. (A map of checkerboard cells near the largest grid gets there.)
  const std::size_t data = model.buffers.empty() ? 0 : model.buffers[0].data.size();
  constexpr std::uint64_t GLB_ROOM = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 26);
  if (binary && static_cast<std::uint64_t>(data) > GLB_ROOM) {
    error = "too large for a .glb, which holds at most 4 GiB; export to .gltf or .obj";
    files.clear();
    return false;
  }
  ExportFile file{options.baseName + (binary ? ".glb" : ".gltf"), {}};
  // The model's bytes (a third more as base64 in a .gltf) and room for its
  // JSON text.
  file.bytes.reserve((binary ? data : data / 3 * 4 + 4) + 65536 +
                     4096 * (model.accessors.size() + model.images.size()));
  ByteSink sink(file.bytes);
  std::ostream out(&sink);
  if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary) || !out) {
    error = "the glTF library could not write the model";
    files.clear();
    return false;
  }
  files.push_back(std::move(file));
  return true;
}

}  // namespace cme
