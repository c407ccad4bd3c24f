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

bool WriteGltfFiles(const MapMesh& mesh, const StartPosition& start,
                    const ExportPictures& pictures, bool binary, const ExportOptions& options,
                    std::vector<ExportFile>& files, std::string& error);

bool WriteObjFiles(const MapMesh& mesh, const StartPosition& start,
                   const ExportPictures& pictures, const ExportOptions& options,
                   std::vector<ExportFile>& files, std::string& error);

}  // namespace cme
