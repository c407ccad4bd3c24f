// Pictures decoded with SDL's surface code (not its video).
#include <SDL_pixels.h>
#include <SDL_rwops.h>
#include <SDL_surface.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/picture_decoder.h"

namespace cme {
namespace {

// Copies a decoded surface into a new-form image; false (image untouched)
// when the surface cannot be read or the memory is not there.
bool CopySurface(SDL_Surface* surface, Image& image) {
  if (surface->w < 1 || surface->h < 1 ||
      surface->pitch < std::int64_t{surface->w} * 4) {
    return false;
  }
  const auto width = static_cast<std::size_t>(surface->w);
  const auto height = static_cast<std::size_t>(surface->h);
  if (SDL_LockSurface(surface) != 0) return false;
  // The image's own block is reused; a resize that fails leaves it as it was.
  try {
    image.words.resize(IMAGE_NEW_HEADER_WORDS + width * height);
  } catch (const std::bad_alloc&) {
    SDL_UnlockSurface(surface);
    return false;
  }
  std::vector<std::uint32_t>& words = image.words;
  words[0] = IMAGE_NEW_FORM;
  words[1] = 0;
  words[2] = static_cast<std::uint32_t>(width);
  words[3] = static_cast<std::uint32_t>(height);
  const auto* rows = static_cast<const std::uint8_t*>(surface->pixels);
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(&words[IMAGE_NEW_HEADER_WORDS + y * width],
                rows + y * static_cast<std::size_t>(surface->pitch), width * 4);
  }
  SDL_UnlockSurface(surface);
  return true;
}

}  // namespace

bool DecodeCheckedBmp(const std::uint8_t* data, std::size_t size, Image& image) {
  // The reader takes an int size; everything a passing file's pixels need
  // lies within the limit size or the decoder refuses a short read.
  const int readable = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  SDL_RWops* source = SDL_RWFromConstMem(data, readable);
  if (source == nullptr) return false;
  SDL_Surface* decoded = SDL_LoadBMP_RW(source, 1);
  if (decoded == nullptr) return false;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  if (argb == nullptr) return false;
  const bool copied = CopySurface(argb, image);
  SDL_FreeSurface(argb);
  return copied;
}

}  // namespace cme
