// Wavefront OBJ with its material library: one quad per face, a material
// per texture, the start position as a comment.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "export/export_writers.h"

namespace cme {
namespace {

// Text handed to the sink as it is made, numbers in their shortest exact
// form.
struct Text {
  SinkWriter& out;

  Text& operator<<(const std::string& s) {
    out.Write(s.data(), s.size());
    return *this;
  }
  Text& operator<<(const char* s) {
    out.Write(s, std::strlen(s));
    return *this;
  }
  Text& operator<<(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
  Text& operator<<(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
  Text& operator<<(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
  Text& operator<<(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.Write(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return *this;
  }
};

}  // namespace

bool WriteObjFiles(const MapMesh& mesh, const StartPosition& start,
                   const ExportPictures& pictures, const ExportOptions& options,
                   SinkWriter& out, std::string& error) {
  (void)error;
  for (const MeshGroup& group : mesh.groups) {
    if (!pictures.Has(group.texture)) continue;
    const auto& png = pictures.png[static_cast<std::size_t>(group.texture)];
    if (!out.Begin(TexturePngName(options.baseName, group.texture), false) ||
        !out.Write(png.data(), png.size())) {
      return false;
    }
  }

  const std::string mtlName = options.baseName + ".mtl";
  if (!out.Begin(mtlName, false)) return false;
  Text mtl{out};
  mtl << "# Materials of " << options.baseName << ".obj, made by " << options.generator << "\n";
  for (const MeshGroup& group : mesh.groups) {
    mtl << "\nnewmtl " << MaterialName(group.texture) << "\n"
        << "Ka 0 0 0\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n";
    if (pictures.Has(group.texture)) {
      mtl << "map_Kd " << TexturePngName(options.baseName, group.texture) << "\n";
    }
  }

  const StartPose pose = StartPoseOf(start, options.metresPerCell);
  if (!out.Begin(options.baseName + ".obj", true)) return false;
  Text obj{out};
  obj << "# Cube map " << options.sourceName << ", made by " << options.generator << "\n"
      << "# +y up, one cell = " << options.metresPerCell
      << " m; faces run counter-clockwise seen from outside; texture coordinates run to the "
         "repetition counts (repeat wrap)\n"
      << "# start position (m): " << pose.translation[0] << " " << pose.translation[1] << " "
      << pose.translation[2] << "\n"
      << "# start angles (degrees): pan " << static_cast<std::int64_t>(start.pan) << " tilt "
      << static_cast<std::int64_t>(start.tilt) << " roll " << static_cast<std::int64_t>(start.roll)
      << " (at 0 0 0 the view runs along -z; as a rotation x y z w: " << pose.rotation[0] << " "
      << pose.rotation[1] << " " << pose.rotation[2] << " " << pose.rotation[3] << ")\n"
      << "mtllib " << mtlName << "\n"
      << "o " << options.baseName << "\n";
  for (const MeshGroup& group : mesh.groups) {
    for (std::size_t n = 0; n < group.positions.size() && out.Ok(); n += 3) {
      obj << "v " << group.positions[n] << " " << group.positions[n + 1] << " "
          << group.positions[n + 2] << "\n";
    }
  }
  for (const MeshGroup& group : mesh.groups) {
    for (std::size_t n = 0; n < group.texcoords.size() && out.Ok(); n += 2) {
      obj << "vt " << group.texcoords[n] << " " << group.texcoords[n + 1] << "\n";
    }
  }
  std::uint64_t first = 1;  // OBJ numbers vertices from 1
  for (const MeshGroup& group : mesh.groups) {
    obj << "g " << MaterialName(group.texture) << "\nusemtl " << MaterialName(group.texture)
        << "\n";
    for (std::size_t f = 0; f < group.FaceCount() && out.Ok(); ++f) {
      obj << "f";
      for (std::uint64_t c = 0; c < 4; ++c) {
        const std::uint64_t v = first + 4 * f + c;
        obj << " " << v << "/" << v;
      }
      obj << "\n";
    }
    first += 4 * group.FaceCount();
  }
  return out.Ok();
}

}  // namespace cme
