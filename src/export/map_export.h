#pragma once
// Exporting a map to other programs: glTF 2.0 (.glb, .gltf) and Wavefront
// OBJ (.obj with .mtl). Works over the world records and pictures already
// decoded; hands the bytes of every file to a sink piece by piece and
// touches no file, window or GL state itself.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/cube_map.h"

namespace cme {

// Texture indices 0..24 select a picture; the exporters give every higher
// index, which the editor draws untextured, this one group.
constexpr std::int64_t EXPORT_TEXTURES = 25;
constexpr std::int64_t UNTEXTURED_GROUP = EXPORT_TEXTURES;

// One shown face, as small as the writers need it: its cell's record
// number in the grid (below MAX_MAP_CELLS), its slot 0..5 and its
// repetitions. Its vertices are made from it as they are written
// (FacePositions, FaceTexcoords), so a large map's export never holds them
// all: 8 bytes a face instead of 80.
struct MeshFace {
  std::uint32_t cell;
  std::uint8_t slot;
  std::uint8_t repeatX, repeatY;
};

// The faces of one texture, in the renderer's order. Every face has four
// vertices of its own, in the order that runs counter-clockwise seen from
// the empty neighbour (vertex 4n + c is corner c of face n).
struct MeshGroup {
  std::int64_t texture = 0;  // 0..24, or UNTEXTURED_GROUP
  std::vector<MeshFace> faces;
  // The smallest and largest coordinate (x, y, z, metres) of the group's
  // vertices, exactly as FacePositions gives them.
  float low[3] = {0, 0, 0};
  float high[3] = {0, 0, 0};
  std::size_t FaceCount() const { return faces.size(); }
};

// The faces the editor draws, for the whole map: every shown face of every
// shown cell (world/face_geometry.h), grouped by texture in index order
// (empty groups left out), +y up, one cell = `metresPerCell` metres.
struct MapMesh {
  std::vector<MeshGroup> groups;
  std::size_t faceCount = 0;
  // What turns a face's cell into positions: metres per world unit and the
  // grid's sizes along j and k.
  double unit = 0;
  std::int64_t sizeY = 1, sizeZ = 1;
};
MapMesh BuildMapMesh(const CubeMap& map, double metresPerCell);

// Shown faces per group (texture 0..24, UNTEXTURED_GROUP last), counted
// without building anything; BuildMapMesh with them skips its own count.
using FaceCounts = std::array<std::size_t, EXPORT_TEXTURES + 1>;
FaceCounts CountShownFaces(const CubeMap& map);
MapMesh BuildMapMesh(const CubeMap& map, double metresPerCell, const FaceCounts& counts);

// The face's four vertices: x, y, z each, in metres.
void FacePositions(const MapMesh& mesh, const MeshFace& face, float positions[12]);
// Their texture coordinates: s, t each, as the renderer gives them.
void FaceTexcoords(const MeshFace& face, float texcoords[8]);

// A picture as the exporters take it: RGBA bytes, top row first. A picture
// with no pixels stands for a texture file that could not be read; its
// faces get a plain white material.
struct TextureImage {
  std::int64_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  bool Present() const { return width > 0 && height > 0; }
};
using TextureImages = std::array<TextureImage, EXPORT_TEXTURES>;

// PNG bytes of a picture (RGB, as the editor shows it: alpha not used).
std::vector<std::uint8_t> EncodePng(const TextureImage& image);

enum class ExportFormat { Glb, Gltf, Obj };

// The format named by the output file's ending (.glb, .gltf, .obj, in any
// letter case); false for any other name.
bool ExportFormatOf(const std::string& fileName, ExportFormat& format);

struct ExportOptions {
  double metresPerCell = 1.0;
  // The output's base name without folder and ending ("castle" for
  // maps/castle.gltf); side files are named after it.
  std::string baseName = "map";
  // Written into the files as their source and maker.
  std::string sourceName;
  std::string generator = "cbm";
};

// One file to write, named relative to the output's folder.
struct ExportFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Where the files of an export go, one after another: `begin` starts the
// next file (`main` for the one named by the output, which comes last),
// `write` appends bytes to the file begun last. Either gives false with the
// reason in `error` to stop the export; the files begun so far are then the
// sink's to discard.
struct ExportSink {
  std::function<bool(const std::string& name, bool main, std::string& error)> begin;
  std::function<bool(const std::uint8_t* data, std::size_t size, std::string& error)> write;
};

// The start position as a glTF node: translation in metres and the
// rotation (x, y, z, w) that turns a camera looking along −z into the
// start view (pan, tilt and roll as the renderer applies them, undone).
struct StartPose {
  double translation[3];
  double rotation[4];
};
StartPose StartPoseOf(const StartPosition& start, double metresPerCell);

// Writes the files of the export to `sink`, the main file (`baseName` plus
// the format's ending) last: .glb is one file with the pictures inside;
// .gltf comes with a PNG per picture used and its geometry in
// `baseName`.bin; .obj with an .mtl and a PNG per picture used. The
// geometry goes out in pieces as it is made, so the export holds the map's
// faces once and never a whole file. False with the reason in `error` when
// the export is refused (a scale whose coordinates do not fit a 32-bit
// float, a .glb beyond 4 GiB: both found before anything is written), when
// the memory runs out, or when the sink stops it.
bool ExportMap(const CubeMap& map, const StartPosition& start, const TextureImages& textures,
               ExportFormat format, const ExportOptions& options, const ExportSink& sink,
               std::string& error);

// The same with every file's bytes in memory, in the order written
// (`files` is empty after a failure). For small maps and tests.
bool ExportMap(const CubeMap& map, const StartPosition& start, const TextureImages& textures,
               ExportFormat format, const ExportOptions& options,
               std::vector<ExportFile>& files, std::string& error);

// `name` as a relative URI reference: every byte but ASCII letters, digits
// and "-._~" written as %XX (upper-case hex), so that no character of a
// file name ("#", "%", "?", ":", a space, a letter of any script) is read
// as URI syntax. "a #1.png" gives "a%20%231.png".
std::string PercentEncodeUri(const std::string& name);

// Names of the side files: "<base>_texture07.png", "<base>.mtl".
std::string TexturePngName(const std::string& baseName, std::int64_t texture);
// Material names: "texture07", or "untextured" for UNTEXTURED_GROUP.
std::string MaterialName(std::int64_t texture);

}  // namespace cme
