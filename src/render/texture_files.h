#pragma once
// The files of the 25 textures. Kept apart from the OpenGL side of the
// texture library, so that tools can find the pictures without a GL context.
#include <cstdint>
#include <string>

namespace cme {

constexpr std::int64_t TEXTURE_COUNT = 25;

// The picture's file name of texture `index` (0..24) without its folder:
// "CAPT0000.BMP" .. "CAPT0022.BMP", "TestPic256.BMP", "TestPic500.BMP";
// null for an index outside 0..24. A constant: allocates nothing.
const char* TextureBaseName(std::int64_t index);

// The file of texture `index` (0..24), relative to the folder that holds
// Textures/: Textures/CAPT0000.BMP .. Textures/CAPT0022.BMP,
// Textures/TestPic256.BMP, Textures/TestPic500.BMP, with the system's own
// separator (Textures\CAPT0000.BMP on Windows). Empty for an index outside
// 0..24.
std::string TextureFileName(std::int64_t index);

// The file to read for texture `index`: TextureFileName under the working
// folder when it holds a Textures folder, else under the installed data
// folder (RunFilesPrefix).
std::string FindTextureFile(std::int64_t index);

}  // namespace cme
