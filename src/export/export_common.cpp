// What the exporters share: names, the start pose, PNG pictures and the
// choice of writer.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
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

// A rotation with vector part x, y, z and scalar part w, the same order in which StartPoseOf fills
// pose.rotation.
struct Quaternion {
  double x, y, z, w;
};

// Hamilton product: the result turns by b first and then by a. Swapping the arguments gives a
// different turn, so the nesting in StartPoseOf matters.
Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A turn by `degrees` about the unit axis (ax, ay, az), right-handed as
// glRotatef turns.
Quaternion AxisTurn(double degrees, double ax, double ay, double az) {
  // A quaternion holds the half angle, hence 360 and not 180: 90 degrees gives pi/4, so s and w
  // are both about 0.7071.
  const double half = degrees * std::numbers::pi / 360.0;
  const double s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}

// Callback for stb_image_write: context is the vector EncodePng passes, and each call appends, so
// the picture may arrive in several blocks.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The sizes are compared first, since the unsigned subtraction would wrap for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Both the file written beside the model and the name a .gltf refers to come from here, so they
// agree: base "map" and texture 3 give "map_texture03.png".
std::string TexturePngName(const std::string& baseName, std::int64_t texture) {
  return baseName + "_" + MaterialName(texture) + ".png";
}

bool WritePictureFiles(const MapMesh& mesh, const ExportPictures& pictures,
                       const ExportOptions& options, SinkWriter& out) {
  for (const MeshGroup& group : mesh.groups) {
    // A group without a picture gets no file; AddMaterial makes the same test, so no .gltf
    // material names a PNG that was not written.
    if (!pictures.Has(group.texture)) continue;
    const auto& png = pictures.png[static_cast<std::size_t>(group.texture)];
    if (!out.Begin(TexturePngName(options.baseName, group.texture), false) ||
        !out.Write(png.data(), png.size())) {
      return false;
    }
  }
  return true;
}

// Pads to two digits: 7 gives "texture07", 12 gives "texture12". Any index outside the texture
// range shares the one name "untextured".
std::string MaterialName(std::int64_t texture) {
  if (texture < 0 || texture >= EXPORT_TEXTURES) return "untextured";
  const std::string digits = std::to_string(texture);
  return "texture" + std::string(digits.size() < 2 ? 1 : 0, '0') + digits;
}

// Case does not matter ("Map.GLB" is Glb). With any other ending the result is false and `format`
// keeps its value.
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
  // Metres per world unit: an origin CELL_SIZE units along an axis ends up metresPerCell metres
  // along it.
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
  // The product of unit quaternions has length 1 except for rounding; dividing by the length
  // removes that, as glTF wants a unit rotation. A pan of 90 with no tilt or roll gives about (0,
  // -0.7071, 0, 0.7071).
  const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  pose.rotation[0] = q.x / length;
  pose.rotation[1] = q.y / length;
  pose.rotation[2] = q.z / length;
  pose.rotation[3] = q.w / length;
  return pose;
}

// An empty result stands for every failure: picture absent, byte count not matching the
// dimensions, or encoder error. ExportPictures::Has then reports no picture.
std::vector<std::uint8_t> EncodePng(const TextureImage& image) {
  std::vector<std::uint8_t> png;
  if (!image.Present() ||
      image.rgba.size() != static_cast<std::size_t>(image.width * image.height * 4)) {
    return png;
  }
  // Alpha is dropped, so the pictures come out opaque: a 2 x 2 image goes from 16 bytes to 12.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width * image.height) * 3);
  for (std::size_t p = 0, n = rgb.size() / 3; p < n; ++p) {
    rgb[3 * p] = image.rgba[4 * p];
    rgb[3 * p + 1] = image.rgba[4 * p + 1];
    rgb[3 * p + 2] = image.rgba[4 * p + 2];
  }
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  // The rows are packed, so the stride is w * 3. On failure whatever was already appended is
  // cleared, or a broken picture would pass for a present one.
  if (stbi_write_png_to_func(AppendBytes, &png, w, h, 3, rgb.data(), w * 3) == 0) png.clear();
  return png;
}

SinkWriter::SinkWriter(const ExportSink& sink, std::string& error)
    : sink_(sink), error_(error), buffer_(PIECE_BYTES) {}

bool SinkWriter::Begin(const std::string& name, bool main) {
  // Held bytes belong to the file before and must reach the sink before the new one begins.
  if (!Flush()) return false;
  if (!sink_.begin(name, main, error_)) ok_ = false;
  return ok_;
}

bool SinkWriter::Flush() {
  // ok_ never becomes true again, so after one refusal the sink gets no further calls and its
  // error text is not replaced by a later one.
  if (ok_ && held_ > 0 && !sink_.write(buffer_.data(), held_, error_)) ok_ = false;
  // Reset even after a failure, so the buffer has room again and held_ stays within it.
  held_ = 0;
  return ok_;
}

bool SinkWriter::Write(const void* data, std::size_t size) {
  if (size == 0) return ok_;
  // An exact fit is still held; it goes out with the next write that does not fit, or the next
  // flush.
  if (held_ + size <= buffer_.size()) {
    std::memcpy(buffer_.data() + held_, data, size);
    held_ += size;
    return ok_;
  }
  if (!Flush()) return false;
  // The buffer is empty now, so this call goes one level deep at most: with 10 bytes of room left,
  // a 20-byte write flushes and is then held whole. Blocks of a full buffer or more skip the copy.
  if (size < buffer_.size()) return Write(data, size);
  if (!sink_.write(static_cast<const std::uint8_t*>(data), size, error_)) ok_ = false;
  return ok_;
}

bool SinkWriter::Zeros(std::size_t count) {
  static constexpr std::uint8_t ZEROS[16] = {};
  while (count > 0 && ok_) {
    // 40 zeros go as 16, 16 and 8. Write's result can be ignored because the loop tests ok_.
    const std::size_t n = std::min(count, sizeof ZEROS);
    Write(ZEROS, n);
    count -= n;
  }
  return ok_;
}

std::uint8_t* SinkWriter::Reserve(std::size_t size) {
  // The room must be contiguous, so held bytes are flushed early when the rest of the buffer is
  // too short. held_ does not move here: without Commit the next write overwrites the same place.
  if (held_ + size > buffer_.size() && !Flush()) return nullptr;
  return ok_ ? buffer_.data() + held_ : nullptr;
}

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9" and a blank "%20". A slash is encoded too,
// which makes this fit for a single file name, not a path.
std::string PercentEncodeUri(const std::string& name) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri;
  uri.reserve(name.size());
  for (const char ch : name) {
    // Unsigned, so that c >> 4 stays within 0..15 as an index into HEX for bytes above 127.
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      uri.push_back(HEX[c >> 4]);
      uri.push_back(HEX[c & 15]);
    }
  }
  return uri;
}

namespace {

// Refuses a scale at which the map's far corner, its largest coordinate,
// is beyond the largest 32-bit float: the files hold positions as such
// floats, and an infinite one makes no model.
bool ScaleFits(const CubeMap& map, double metresPerCell, std::string& error) {
  // The maxima are cell indices, and a cell's far side lies one further: a largest index of 9
  // gives 10 cells. The 0 makes a map with negative maxima count as one cell.
  const double cells = static_cast<double>(std::max({map.maxX, map.maxY, map.maxZ, std::int64_t{0}}) + 1);
  const double far = cells * static_cast<double>(CELL_SIZE) * (metresPerCell / CELL_SIZE);
  constexpr double LARGEST = std::numeric_limits<float>::max();
  if (far <= LARGEST) return true;
  char text[256];
  std::snprintf(text, sizeof text,
                "the scale %g metres per cell is too large: the map's far corner would lie at "
                "%g m, beyond the largest coordinate a 32-bit float holds (%g m)",
                metresPerCell, far, LARGEST);
  error = text;
  return false;
}

bool WriteExport(const CubeMap& map, const StartPosition& start, const TextureImages& textures,
                 ExportFormat format, const ExportOptions& options, const ExportSink& sink,
                 std::string& error) {
  // Counted once and used three times: to choose the pictures, to size the .glb, and to build the
  // mesh.
  const FaceCounts counts = CountShownFaces(map);
  // The pictures of the groups that have faces; a group whose picture is
  // missing (or cannot be encoded) gets a plain white material.
  ExportPictures pictures;
  for (std::size_t g = 0; g < static_cast<std::size_t>(EXPORT_TEXTURES); ++g) {
    if (counts[g] > 0) pictures.png[g] = EncodePng(textures[g]);
  }
  // A .glb states its whole length in 32 bits; a larger one is refused
  // before its faces are built. (A map of checkerboard cells near the
  // largest grid gets there.)
  if (format == ExportFormat::Glb && GltfBufferBytes(counts, pictures, true) > GLB_ROOM) {
    error = "too large for a .glb, which holds at most 4 GiB; export to .gltf or .obj";
    return false;
  }
  const MapMesh mesh = BuildMapMesh(map, options.metresPerCell, counts);
  SinkWriter out(sink, error);
  switch (format) {
    case ExportFormat::Glb:
    case ExportFormat::Gltf:
      // The writers may leave their last bytes in the buffer, so success counts only once the
      // final Flush has gone through.
      return WriteGltfFiles(mesh, start, pictures, format == ExportFormat::Glb, options, out,
                            error) &&
             out.Flush();
    case ExportFormat::Obj:
      return WriteObjFiles(mesh, start, pictures, options, out, error) && out.Flush();
  }
  error = "unknown format";
  return false;
}

}  // namespace

bool ExportMap(const CubeMap& map, const StartPosition& start, const TextureImages& textures,
               ExportFormat format, const ExportOptions& options, const ExportSink& sink,
               std::string& error) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // along with zero and negative scales.
  if (!(options.metresPerCell > 0) || !std::isfinite(options.metresPerCell)) {
    error = "the scale must be a positive number";
    return false;
  }
  if (!ScaleFits(map, options.metresPerCell, error)) return false;
  // The faces of a large map take hundreds of megabytes: running out is an
  // answer the caller reports, like any other failure.
  try {
    return WriteExport(map, start, textures, format, options, sink, error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory to export the map";
  } catch (const std::exception& e) {
    // The JSON library refuses a name that is not UTF-8.
    error = std::string("the model could not be written: ") + e.what();
  }
  // The sink may have received whole or partial files by now; undoing them is left to the caller.
  return false;
}

bool ExportMap(const CubeMap& map, const StartPosition& start, const TextureImages& textures,
               ExportFormat format, const ExportOptions& options,
               std::vector<ExportFile>& files, std::string& error) {
  files.clear();
  ExportSink sink;
  // Each begin adds an empty file, and the bytes that follow go to the last one, so a write needs
  // a begin before it. The flag for the main file is not kept.
  sink.begin = [&](const std::string& name, bool, std::string&) {
    files.push_back(ExportFile{name, {}});
    return true;
  };
  sink.write = [&](const std::uint8_t* data, std::size_t size, std::string&) {
    files.back().bytes.insert(files.back().bytes.end(), data, data + size);
    return true;
  };
  if (ExportMap(map, start, textures, format, options, sink, error)) return true;
  // The caller gets all the files or none, never a partial set.
  files.clear();
  return false;
}

}  // namespace cme
