#pragma once
// The two writers behind ExportMap; inside the export folder only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "export/map_export.h"

namespace cme {

// PNG bytes per texture index; empty where the picture is missing or no
// face uses it.
struct ExportPictures {
  std::array<std::vector<std::uint8_t>, EXPORT_TEXTURES> png;
  bool Has(std::int64_t texture) const {
    return texture >= 0 && texture < EXPORT_TEXTURES &&
           !png[static_cast<std::size_t>(texture)].empty();
  }
};

// Collects bytes for a sink and hands them on in pieces of about
// PIECE_BYTES, so that a writer can append a few bytes at a time without a
// call to the sink for each.
class SinkWriter {
 public:
  static constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;

  SinkWriter(const ExportSink& sink, std::string& error);
  bool Begin(const std::string& name, bool main);
  // Appends; large blocks go to the sink directly after what is held.
  bool Write(const void* data, std::size_t size);
  bool Zeros(std::size_t count);
  // Room for `size` more bytes (at most PIECE_BYTES) to fill in place, then
  // Commit(size); null when handing on what is held failed.
  std::uint8_t* Reserve(std::size_t size);
  void Commit(std::size_t size) { held_ += size; }
  // Hands on what is held; false when the sink refused it.
  bool Flush();
  bool Ok() const { return ok_; }

 private:
  const ExportSink& sink_;
  std::string& error_;
  std::vector<std::uint8_t> buffer_;
  std::size_t held_ = 0;
  bool ok_ = true;
};

// The PNG files of the groups' pictures beside a .gltf or an .obj, each
// named by TexturePngName; false when the sink refused one.
bool WritePictureFiles(const MapMesh& mesh, const ExportPictures& pictures,
                       const ExportOptions& options, SinkWriter& out);

bool WriteGltfFiles(const MapMesh& mesh, const StartPosition& start,
                    const ExportPictures& pictures, bool binary, const ExportOptions& options,
                    SinkWriter& out, std::string& error);

bool WriteObjFiles(const MapMesh& mesh, const StartPosition& start,
                   const ExportPictures& pictures, const ExportOptions& options,
                   SinkWriter& out, std::string& error);

// The .glb's length field is 32 bits: its binary chunk may hold at most
// this much, leaving room for the JSON chunk.
constexpr std::uint64_t GLB_ROOM = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 26);

// Bytes of the glTF binary buffer for the groups and pictures: per group
// its positions, texture coordinates and indices, then its picture, each
// at a 4-byte boundary.
std::uint64_t GltfBufferBytes(const FaceCounts& counts, const ExportPictures& pictures,
                              bool binary);

}  // namespace cme
