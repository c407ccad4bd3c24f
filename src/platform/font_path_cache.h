#pragma once
// The font files the window's text found, kept between runs: asking the
// font library sets it up first (its whole configuration and font cache
// read, about 12 ms of a start on a small system), which a start can skip
// while the file it gave last time is still there, unchanged.
//
// The cache is one small text file in the per-user cache folder
// (UserCacheFolder), replaced whole by the file layer's safe replacement: a
// run that is killed or two runs at once leave it whole, and losing it
// costs no more than one lookup. Each line holds what was asked (the font
// families, in order of preference), the size and modification time of the
// file found, and its path; a line whose file no longer has that size and
// time is not used.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cme {

struct CachedFont {
  std::string families;  // what was asked for, as the caller names it
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // ns since 1970, as RegularFileSizeAndTime gives it
  std::string path;
};

// The cache's text: a first line naming the form, then one line per font.
// Entries whose families or path would break a line are left out.
std::string FontCacheText(const std::vector<CachedFont>& fonts);

// The fonts of a cache's text; lines that are not of the form (another
// form's first line included: then nothing) are passed over.
std::vector<CachedFont> ParseFontCacheText(std::string_view text);

// The cache file, "font-paths" in UserCacheFolder(); "" when there is no
// such folder.
std::string FontCacheFile();

// The path kept in `cacheFile` for `families`, when the file it names is a
// regular file of the size and time kept with it; "" otherwise (no cache,
// no entry, the font changed or gone).
std::string CachedFontFile(const std::string& cacheFile, const std::string& families);

// Keeps `path` as the font found for `families` in `cacheFile` (the entry
// for the same families replaced, the others kept), the cache's folder made
// when missing. False with the reason when the path cannot be told apart
// (no regular file) or the cache cannot be written.
bool RememberFontFile(const std::string& cacheFile, const std::string& families,
                      const std::string& path, std::string& error);

}  // namespace cme
