/*
 * Remembers which font file answered a request for font families, in a text file read anew on each
 * call. CachedFontFile returns a kept path only while the file's size and modification time still
 * match. RememberFontFile reads all entries, replaces one and writes the whole text back.
 * FontCacheText and ParseFontCacheText share one line form, so they must change together.
 */
#include "platform/font_path_cache.h"

#include <charconv>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/run_files.h"

namespace cme {
namespace {

// Compared exactly on reading, so a changed form needs a changed line here: caches with the old
// one then read as empty.
constexpr std::string_view FORM_LINE = "cubemap-editor font paths 1";

// The most a cache file is read: a few lines are expected.
constexpr std::size_t MOST_CACHE_BYTES = 64 * 1024;

bool FitsALine(std::string_view text) {
  return text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos;
}

// The next field up to a tab; false when there is no tab.
bool TakeField(std::string_view& line, std::string_view& field) {
  // The views point into the caller's text, and a failed call leaves both as they were.
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return false;
  field = line.substr(0, tab);
  line.remove_prefix(tab + 1);
  return true;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole field: "12x" stops at the x and fails, as does a value too
  // large for the type.
  return status == std::errc() && end == text.data() + text.size();
}

std::vector<CachedFont> ReadCache(const std::string& cacheFile) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  // A failed read counts as an empty cache, so callers need no error path for it.
  if (cacheFile.empty() ||
      ReadFileBytes(cacheFile, MOST_CACHE_BYTES, bytes, length) != FileReadStatus::Ok) {
    return {};
  }
  return ParseFontCacheText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::string FontCacheText(const std::vector<CachedFont>& fonts) {
  std::string text(FORM_LINE);
  text += '\n';
  for (const CachedFont& font : fonts) {
    // A tab in the families would shift the fields after it; a path may hold one, being last on
    // the line.
    if (font.families.empty() || font.path.empty() || !FitsALine(font.families) ||
        font.families.find('\t') != std::string::npos || !FitsALine(font.path)) {
      continue;
    }
    text += font.families + '\t' + std::to_string(font.size) + '\t' +
            std::to_string(font.modified) + '\t' + font.path + '\n';
  }
  return text;
}

std::vector<CachedFont> ParseFontCacheText(std::string_view text) {
  std::vector<CachedFont> fonts;
  const std::size_t firstEnd = text.find('\n');
  if (firstEnd == std::string_view::npos || text.substr(0, firstEnd) != FORM_LINE) return fonts;
  text.remove_prefix(firstEnd + 1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a line without its end is not whole
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::string_view families, size, modified;
    CachedFont font;
    // Once three fields are taken, what is left of the line is the path, further tabs included. A
    // bad line costs only its own entry.
    if (!TakeField(line, families) || !TakeField(line, size) || !TakeField(line, modified) ||
        families.empty() || line.empty() || line.find('\r') != std::string_view::npos ||
        !ParseNumber(size, font.size) || !ParseNumber(modified, font.modified)) {
      continue;
    }
    font.families = std::string(families);
    font.path = std::string(line);
    fonts.push_back(std::move(font));
  }
  return fonts;
}

std::string FontCacheFile() {
  const std::string folder = UserCacheFolder();
  if (folder.empty()) return folder;
  return folder + FolderSeparator() + "font-paths";
}

std::string CachedFontFile(const std::string& cacheFile, const std::string& families) {
  for (const CachedFont& font : ReadCache(cacheFile)) {
    if (font.families != families) continue;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    if (RegularFileSizeAndTime(font.path, size, modified) && size == font.size &&
        modified == font.modified) {
      return font.path;
    }
    // The first entry for the families decides; a stale one ends the search, as RememberFontFile
    // keeps one entry for each request.
    return std::string();
  }
  return std::string();
}

bool RememberFontFile(const std::string& cacheFile, const std::string& families,
                      const std::string& path, std::string& error) {
  CachedFont found{families, 0, 0, path};
  // Measured before the cache is touched, so a path that is no regular file leaves the old entry
  // in place.
  if (!RegularFileSizeAndTime(path, found.size, found.modified)) {
    error = "not a regular file: " + path;
    return false;
  }
  std::vector<CachedFont> fonts = ReadCache(cacheFile);
  // Dropping the old entry first matters because CachedFontFile stops at the first match and would
  // never reach the new one at the end.
  std::erase_if(fonts, [&](const CachedFont& font) { return font.families == families; });
  fonts.push_back(found);
  const std::string folder = FolderOfPath(cacheFile);
  if (!folder.empty() && !MakeFolderPath(folder, error)) return false;
  const std::string text = FontCacheText(fonts);
  return WriteFileReplacing(cacheFile, reinterpret_cast<const std::uint8_t*>(text.data()),
                            text.size(), error);
}

}  // namespace cme
