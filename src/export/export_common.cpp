// What the exporters share: names, the start pose, PNG pictures and the
// choice of writer.
#include <cctype>
#include <cmath>
#include <numbers>

#include "export/export_writers.h"
#include "export/map_export.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace cme {
namespace {

struct Quaternion {
  double x, y, z, w;
};

Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A turn by `degrees` about the unit axis (ax, ay, az), right-handed as
// glRotatef turns.
Quaternion AxisTurn(double degrees, double ax, double ay, double az) {
  const double half = degrees * std::numbers::pi / 360.0;
  const double s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string TexturePngName(const std::string& baseName, std::int64_t texture) {
  return baseName + "_" + MaterialName(texture) + ".png";
}

std::string MaterialName(std::int64_t texture) {
  if (texture < 0 || texture >= EXPORT_TEXTURES) return "untextured";
  const std::string digits = std::to_string(texture);
  return "texture" + std::string(digits.size() < 2 ? 1 : 0, '0') + digits;
}

bool ExportFormatOf(const std::string& fileName, ExportFormat& format) {
  const std::string name = Lower(fileName);
  if (EndsWith(name, ".glb")) {
    format = ExportFormat::Glb;
  } else if (EndsWith(name, ".gltf")) {
    format = ExportFormat::Gltf;
  } else if (EndsWith(name, ".obj")) {
    format = ExportFormat::Obj;
  } else {
    return false;
  }
  return true;
}

StartPose StartPoseOf(const StartPosition& start, double metresPerCell) {
  const double unit = metresPerCell / static_cast<double>(CELL_SIZE);
  StartPose pose{};
  pose.translation[0] = static_cast<double>(start.originX) * unit;
  pose.translation[1] = static_cast<double>(start.originY) * unit;
  pose.translation[2] = static_cast<double>(start.originZ) * unit;
  // The renderer's view turns by roll about −z, tilt about +x, pan about +y
  // (in that order of calls); the camera's own turn is its inverse.
  const Quaternion q =
      Multiply(Multiply(AxisTurn(static_cast<double>(start.pan), 0, -1, 0),
                        AxisTurn(static_cast<double>(start.tilt), -1, 0, 0)),
               AxisTurn(static_cast<double>(start.roll), 0, 0, 1));
  const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  pose.rotation[0] = q.x / length;
  pose.rotation[1] = q.y / length;
  pose.rotation[2] = q.z / length;
  pose.rotation[3] = q.w / length;
  return pose;
}

std::vector<std::uint8_t> EncodePng(const TextureImage& image) {
  std::vector<std::uint8_t> png;
  if (!image.Present() ||
      image.rgba.size() != static_cast<std::size_t>(image.width * image.height * 4)) {
    return png;
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width * image.height) * 3);
  for (std::size_t p = 0, n = rgb.size() / 3; p < n; ++p) {
    rgb[3 * p] = image.rgba[4 * p];
    rgb[3 * p + 1] = image.rgba[4 * p + 1];
    rgb[3 * p + 2] = image.rgba[4 * p + 2];
  }
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  if (stbi_write_png_to_func(AppendBytes, &png, w, h, 3, rgb.data(), w * 3) == 0) png.clear();
  return png;
}

bool ExportMap(const CubeMap& map, const StartPosition& start, const TextureImages& textures,
               ExportFormat format, const ExportOptions& options,
               std::vector<ExportFile>& files, std::string& error) {
  files.clear();
  if (!(options.metresPerCell > 0) || !std::isfinite(options.metresPerCell)) {
    error = "the scale must be a positive number";
    return false;
  }
  const MapMesh mesh = BuildMapMesh(map, options.metresPerCell);
  // The pictures of the groups that have faces; a group whose picture is
  // missing (or cannot be encoded) gets a plain white material.
  ExportPictures pictures;
  for (const MeshGroup& group : mesh.groups) {
    if (group.texture >= EXPORT_TEXTURES) continue;
    const TextureImage& image = textures[static_cast<std::size_t>(group.texture)];
    pictures.png[static_cast<std::size_t>(group.texture)] = EncodePng(image);
  }
  switch (format) {
    case ExportFormat::Glb:
    case ExportFormat::Gltf:
      return WriteGltfFiles(mesh, start, pictures, format == ExportFormat::Glb, options, files,
                            error);
    case ExportFormat::Obj:
      return WriteObjFiles(mesh, start, pictures, options, files, error);
  }
  error = "unknown format";
  return false;
}

}  // namespace cme
