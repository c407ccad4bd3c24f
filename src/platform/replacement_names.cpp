#include "platform/replacement_names.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/files.h"

namespace cme {
namespace {

constexpr const char* SUFFIX = ".cme-save";
constexpr std::size_t SUFFIX_LENGTH = 9;
constexpr std::size_t RANDOM_LENGTH = 6;
constexpr const char ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The length in bytes of the UTF-8 character that starts at `text[at]`, or
// 1 for a byte that starts none (it then stands for itself).
std::size_t CharacterLength(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Random letters and digits: each thread draws from a generator of its
// own, seeded from the system's random source, the clock and the thread.
std::string RandomLetters() {
  thread_local std::mt19937_64 generator([] {
    std::random_device device;
    std::seed_seq seed{
        device(), device(),
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
        static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id()))};
    return std::mt19937_64(seed);
  }());
  std::string letters(RANDOM_LENGTH, 'x');
  std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 2);
  for (char& c : letters) c = ALPHABET[pick(generator)];
  return letters;
}

}  // namespace

std::string CutAtCharacter(const std::string& text, std::size_t limit) {
  std::size_t bytes = 0;
  while (bytes < text.size()) {
    const std::size_t length = CharacterLength(text, bytes);
    if (bytes + length > limit) break;
    bytes += length;
  }
  return text.substr(0, bytes);
}

std::string ReplacementTemporaryName(const std::string& fileName) {
  const std::size_t room = NAME_LIMIT - 1 - 1 - RANDOM_LENGTH - SUFFIX_LENGTH;
  // Appended piece by piece: "." + std::string draws a false -Wrestrict
  // from GCC 12 at -O2.
  std::string name(".");
  name += CutAtCharacter(fileName, room);
  name += '.';
  name += RandomLetters();
  name += SUFFIX;
  return name;
}

std::string EarlierTemporaryName(const std::string& fileName) {
  const std::size_t room = NAME_LIMIT - 1 - SUFFIX_LENGTH;
  std::string name(".");
  name.append(fileName, 0, room);
  name += SUFFIX;
  return name;
}

bool IsReplacementTemporaryName(const std::string& entry) {
  constexpr std::size_t TAIL = 1 + RANDOM_LENGTH + SUFFIX_LENGTH;  // ".XXXXXX.cme-save"
  if (entry.size() < 2 + TAIL || entry.front() != '.') return false;
  if (entry.compare(entry.size() - SUFFIX_LENGTH, SUFFIX_LENGTH, SUFFIX) != 0) return false;
  const std::size_t dot = entry.size() - TAIL;
  if (entry[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < dot + 1 + RANDOM_LENGTH; ++i) {
    if (!IsAlphanumeric(entry[i])) return false;
  }
  return true;
}

bool IsCleanupCandidate(const std::string& entry, const std::string& fileName) {
  return IsReplacementTemporaryName(entry) || entry == EarlierTemporaryName(fileName);
}

}  // namespace cme
