// glTF 2.0 through tinygltf: one mesh with a primitive per texture, a
// material per primitive, the start position as a camera node. The library
// writes the JSON of a model whose buffer holds no bytes; the buffer's bytes
// are then made from the faces as they are written, in the layout the JSON
// states: into the .glb's binary chunk, or into a .bin file beside a .gltf.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <sstream>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "export/export_writers.h"

namespace cme {
namespace {

constexpr std::size_t ALIGN = 4;

std::uint64_t Aligned(std::uint64_t size) { return (size + ALIGN - 1) / ALIGN * ALIGN; }

// What one stretch of the buffer holds.
enum class PieceKind { Positions, Texcoords, Indices, Picture };
struct Piece {
  PieceKind kind;
  const MeshGroup* group;           // Positions, Texcoords, Indices
  const std::vector<std::uint8_t>* picture;  // Picture
  std::uint64_t offset;
  std::uint64_t size;
};

// The buffer's layout as views are added: each view at the next 4-byte
// boundary after the one before.
struct BufferLayout {
  std::uint64_t size = 0;
  std::vector<Piece> pieces;

  int AddView(tinygltf::Model& model, Piece piece, int target) {
    piece.offset = Aligned(size);
    size = piece.offset + piece.size;
    pieces.push_back(piece);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = static_cast<std::size_t>(piece.offset);
    view.byteLength = static_cast<std::size_t>(piece.size);
    view.target = target;
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
  }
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
tinygltf::Primitive AddGroup(tinygltf::Model& model, BufferLayout& layout,
                             const MeshGroup& group) {
  const std::size_t vertices = group.FaceCount() * 4;
  std::vector<double> min(group.low, group.low + 3);
  std::vector<double> max(group.high, group.high + 3);
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  const int positionView =
      layout.AddView(model, Piece{PieceKind::Positions, &group, nullptr, 0, vertices * 12},
                     TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.attributes["POSITION"] =
      AddAccessor(model, positionView, TINYGLTF_COMPONENT_TYPE_FLOAT, vertices,
                  TINYGLTF_TYPE_VEC3, std::move(min), std::move(max));
  const int uvView = layout.AddView(
      model, Piece{PieceKind::Texcoords, &group, nullptr, 0, vertices * 8},
      TINYGLTF_TARGET_ARRAY_BUFFER);
  primitive.attributes["TEXCOORD_0"] =
      AddAccessor(model, uvView, TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC2);
  const std::size_t faces = group.FaceCount();
  const int indexView =
      layout.AddView(model, Piece{PieceKind::Indices, &group, nullptr, 0, faces * 6 * 4},
                     TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  primitive.indices = AddAccessor(model, indexView, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                  faces * 6, TINYGLTF_TYPE_SCALAR);
  return primitive;
}

// The material of a group: its picture repeated (sampler wrap REPEAT,
// linear filters as the editor's), or plain white without one. Not metallic,
// fully rough, both sides shown: the editor culls no face. A .glb holds the
// picture in its buffer; a .gltf names the PNG file beside it.
int AddMaterial(tinygltf::Model& model, BufferLayout& layout, const MeshGroup& group,
                const ExportPictures& pictures, bool binary, const ExportOptions& options) {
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
      image.bufferView =
          layout.AddView(model, Piece{PieceKind::Picture, nullptr, &png, 0, png.size()}, 0);
    } else {
      image.uri = PercentEncodeUri(TexturePngName(options.baseName, group.texture));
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

// Writes the buffer's bytes in the layout's order, zeros between views.
// Each face's vertices are made in place in the writer's pieces.
bool WriteBuffer(const MapMesh& mesh, const BufferLayout& layout, SinkWriter& out) {
  std::uint64_t at = 0;
  for (const Piece& piece : layout.pieces) {
    if (!out.Zeros(static_cast<std::size_t>(piece.offset - at))) return false;
    at = piece.offset + piece.size;
    switch (piece.kind) {
      case PieceKind::Positions: {
        const std::vector<MeshFace>& faces = piece.group->faces;
        constexpr std::size_t FACES = SinkWriter::PIECE_BYTES / 48;
        for (std::size_t f = 0; f < faces.size(); f += FACES) {
          const std::size_t count = std::min(FACES, faces.size() - f);
          std::uint8_t* to = out.Reserve(count * 48);
          if (to == nullptr) return false;
          for (std::size_t q = 0; q < count; ++q) {
            float xyz[12];
            FacePositions(mesh, faces[f + q], xyz);
            std::memcpy(to + 48 * q, xyz, sizeof xyz);
          }
          out.Commit(count * 48);
        }
        break;
      }
      case PieceKind::Texcoords: {
        // glTF puts v = 0 at the picture's top row, the renderer t = 0 at
        // its bottom row: v = 1 − t shows the same texel, and the span of a
        // face stays its repetition count.
        const std::vector<MeshFace>& faces = piece.group->faces;
        constexpr std::size_t FACES = SinkWriter::PIECE_BYTES / 32;
        for (std::size_t f = 0; f < faces.size(); f += FACES) {
          const std::size_t count = std::min(FACES, faces.size() - f);
          std::uint8_t* to = out.Reserve(count * 32);
          if (to == nullptr) return false;
          for (std::size_t q = 0; q < count; ++q) {
            float uv[8];
            FaceTexcoords(faces[f + q], uv);
            for (int c = 0; c < 4; ++c) uv[2 * c + 1] = 1.0f - uv[2 * c + 1];
            std::memcpy(to + 32 * q, uv, sizeof uv);
          }
          out.Commit(count * 32);
        }
        break;
      }
      case PieceKind::Indices: {
        // Two triangles per face over its four vertices, both
        // counter-clockwise seen from outside.
        const std::size_t faces = piece.group->FaceCount();
        constexpr std::size_t FACES = SinkWriter::PIECE_BYTES / 24;
        for (std::size_t f = 0; f < faces; f += FACES) {
          const std::size_t count = std::min(FACES, faces - f);
          std::uint8_t* to = out.Reserve(count * 24);
          if (to == nullptr) return false;
          for (std::size_t q = 0; q < count; ++q) {
            const auto base = static_cast<std::uint32_t>(4 * (f + q));
            const std::uint32_t tri[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
            std::memcpy(to + 24 * q, tri, sizeof tri);
          }
          out.Commit(count * 24);
        }
        break;
      }
      case PieceKind::Picture:
        out.Write(piece.picture->data(), piece.picture->size());
        break;
    }
    if (!out.Ok()) return false;
  }
  return true;
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

}  // namespace

std::uint64_t GltfBufferBytes(const FaceCounts& counts, const ExportPictures& pictures,
                              bool binary) {
  std::uint64_t size = 0;
  const auto add = [&](std::uint64_t bytes) { size = Aligned(size) + bytes; };
  for (std::size_t g = 0; g < counts.size(); ++g) {
    const std::uint64_t faces = counts[g];
    if (faces == 0) continue;
    add(faces * 48);
    add(faces * 32);
    add(faces * 24);
    if (binary && pictures.Has(static_cast<std::int64_t>(g))) add(pictures.png[g].size());
  }
  return size;
}

bool WriteGltfFiles(const MapMesh& mesh, const StartPosition& start,
                    const ExportPictures& pictures, bool binary, const ExportOptions& options,
                    SinkWriter& out, std::string& error) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = options.generator;
  BufferLayout layout;

  tinygltf::Mesh gltfMesh;
  gltfMesh.name = options.baseName;
  for (const MeshGroup& group : mesh.groups) {
    tinygltf::Primitive primitive = AddGroup(model, layout, group);
    primitive.material = AddMaterial(model, layout, group, pictures, binary, options);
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
    for (int a = 0; a < 3; ++a) {
      span = std::max({span, static_cast<double>(std::fabs(group.low[a])),
                       static_cast<double>(std::fabs(group.high[a]))});
    }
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

  // The model's JSON as the library writes it, with the one buffer that
  // the model does not hold added: its length, and for a .gltf the .bin
  // file that holds it. A .glb's JSON stays as the library's own (keys in
  // its order, no blanks); a .gltf's is indented by two.
  tinygltf::TinyGLTF writer;
  writer.SetImageWriter(nullptr, nullptr);  // pictures are PNG bytes already
  std::ostringstream text;
  if (!writer.WriteGltfSceneToStream(&model, text, false, false) || !text) {
    error = "the glTF library could not write the model";
    return false;
  }
  nlohmann::json json = nlohmann::json::parse(text.str());
  const std::string binName = options.baseName + ".bin";
  if (layout.size > 0) {
    nlohmann::json buffer;
    buffer["byteLength"] = layout.size;
    if (!binary) buffer["uri"] = PercentEncodeUri(binName);
    json["buffers"] = nlohmann::json::array({buffer});
  }

  if (!binary) {
    if (!WritePictureFiles(mesh, pictures, options, out)) return false;
    if (layout.size > 0 && (!out.Begin(binName, false) || !WriteBuffer(mesh, layout, out))) {
      return false;
    }
    const std::string content = json.dump(2) + "\n";
    return out.Begin(options.baseName + ".gltf", true) && out.Write(content.data(), content.size());
  }

  const std::string content = json.dump();
  const std::uint64_t jsonPadding = Aligned(content.size()) - content.size();
  const std::uint64_t binPadding = Aligned(layout.size) - layout.size;
  const std::uint64_t length = 12 + 8 + content.size() + jsonPadding +
                               (layout.size > 0 ? 8 + layout.size + binPadding : 0);
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    error = "too large for a .glb, which holds at most 4 GiB; export to .gltf or .obj";
    return false;
  }
  std::uint8_t header[20];
  std::memcpy(header, "glTF", 4);
  Put32(header + 4, 2);
  Put32(header + 8, static_cast<std::uint32_t>(length));
  Put32(header + 12, static_cast<std::uint32_t>(content.size() + jsonPadding));
  std::memcpy(header + 16, "JSON", 4);
  if (!out.Begin(options.baseName + ".glb", true) || !out.Write(header, sizeof header) ||
      !out.Write(content.data(), content.size())) {
    return false;
  }
  // The JSON chunk is padded with blanks, the binary chunk with zeros.
  for (std::uint64_t n = 0; n < jsonPadding; ++n) out.Write(" ", 1);
  if (layout.size > 0) {
    std::uint8_t chunk[8];
    Put32(chunk, static_cast<std::uint32_t>(layout.size + binPadding));
    std::memcpy(chunk + 4, "BIN\0", 4);
    if (!out.Write(chunk, sizeof chunk) || !WriteBuffer(mesh, layout, out) ||
        !out.Zeros(static_cast<std::size_t>(binPadding))) {
      return false;
    }
  }
  return out.Ok();
}

}  // namespace cme
