/*
 * Tests a small cache that links a list of font families to the font file found for it. Two pure
 * functions turn entries into text and back, and are tested without files. RememberFontFile stores
 * an entry in the cache file, and CachedFontFile gives its path back only while the font on disk
 * still matches the kept size and time. The font files have relative names, so those tests depend
 * on the current folder, while the cache path is built from the fixture's folder. The last test
 * changes environment variables to see where the cache file is placed.
 */
#include "platform/font_path_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/working_folder.h"

namespace cme {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so size and time on disk are settled
// before the next call looks at them.
void WriteText(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FontCacheText, KeepsEveryWholeLineAndPassesOverTheRest) {
  // Spaces and commas may stand inside a field because tabs separate the fields; the second entry
  // adds a zero size, a time before the epoch and a path beyond ASCII.
  const std::vector<CachedFont> fonts = {
      {"DejaVu Sans,sans-serif,monospace", 757076, 1700000000123456789, "/usr/share/fonts/a b/DejaVuSans.ttf"},
      {"monospace", 0, -5, "fonts/é.ttf"},
  };
  const std::string text = FontCacheText(fonts);
  EXPECT_EQ(text,
            "cubemap-editor font paths 1\n"
            "DejaVu Sans,sans-serif,monospace\t757076\t1700000000123456789\t/usr/share/fonts/a b/DejaVuSans.ttf\n"
            "monospace\t0\t-5\tfonts/é.ttf\n");
  const std::vector<CachedFont> back = ParseFontCacheText(text);
  // Stops the test here on a wrong count, since the loop below would index past the end of a
  // shorter result.
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(back[n].families, fonts[n].families);
    EXPECT_EQ(back[n].size, fonts[n].size);
    EXPECT_EQ(back[n].modified, fonts[n].modified);
    EXPECT_EQ(back[n].path, fonts[n].path);
  }
  // What cannot stand in a line is not written.
  EXPECT_EQ(FontCacheText({{"a\tb", 1, 1, "/f"}, {"a", 1, 1, "/f\n/g"}, {"", 1, 1, "/f"}}),
            "cubemap-editor font paths 1\n");

  // A wrong first line costs the whole text, a bad line only itself: with "x" as the size of mono,
  // sans is still read, giving 1. A last line without its newline counts as cut, even if its
  // fields look complete.
  const struct {
    const char* what;
    std::string text;
    std::size_t fonts;
  } cases[] = {
      {"another form", "cubemap-editor font paths 2\nmono\t1\t2\t/f\n", 0},
      {"no form line", "mono\t1\t2\t/f\n", 0},
      {"empty", "", 0},
      {"cut in its last line", "cubemap-editor font paths 1\nmono\t1\t2\t/f\nsans\t1\t2\t/g", 1},
      {"a size that is no number", "cubemap-editor font paths 1\nmono\tx\t2\t/f\nsans\t1\t2\t/g\n", 1},
      {"a size beyond 64 bits", "cubemap-editor font paths 1\nmono\t99999999999999999999\t2\t/f\n", 0},
      {"a field missing", "cubemap-editor font paths 1\nmono\t1\t/f\n", 0},
      {"no path", "cubemap-editor font paths 1\nmono\t1\t2\t\n", 0},
      {"a carriage return", "cubemap-editor font paths 1\nmono\t1\t2\t/f\r\n", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseFontCacheText(c.text).size(), c.fonts) << c.what;
  }
}

class FontCache : public test::WorkingFolderTest {};

// The kept path is used while its file has the size and time kept with it;
// a font changed, replaced or gone is looked up again.
TEST_F(FontCache, AKeptPathServesWhileItsFileIsUnchanged) {
  // Nothing here creates the two folders above the file, so the first RememberFontFile has to.
  const std::string cache = (fs::path(folder_) / "cache" / "cubemap-editor" / "font-paths").string();
  WriteText("sans.ttf", "sans font bytes");
  WriteText("mono.ttf", "mono font bytes");
  EXPECT_EQ(CachedFontFile(cache, "DejaVu Sans,sans-serif"), "") << "no cache yet";
  std::string error;
  ASSERT_TRUE(RememberFontFile(cache, "DejaVu Sans,sans-serif", "sans.ttf", error)) << error;
  ASSERT_TRUE(RememberFontFile(cache, "monospace", "mono.ttf", error)) << error;
  EXPECT_EQ(CachedFontFile(cache, "DejaVu Sans,sans-serif"), "sans.ttf");
  EXPECT_EQ(CachedFontFile(cache, "monospace"), "mono.ttf");
  // The whole family list is the key; a family that is merely part of a kept list does not match.
  EXPECT_EQ(CachedFontFile(cache, "sans-serif"), "") << "asked for other families";

  // Found again elsewhere: the entry is replaced, the other kept.
  WriteText("other.ttf", "another sans");
  ASSERT_TRUE(RememberFontFile(cache, "DejaVu Sans,sans-serif", "other.ttf", error)) << error;
  EXPECT_EQ(CachedFontFile(cache, "DejaVu Sans,sans-serif"), "other.ttf");
  // Two entries, not three: the new path took the place of the old one for the same families.
  EXPECT_EQ(ParseFontCacheText(ReadText(cache)).size(), 2u);

  // Same size, another time: not used.
  const auto time = fs::last_write_time("other.ttf");
  fs::last_write_time("other.ttf", time + std::chrono::seconds(3));
  EXPECT_EQ(CachedFontFile(cache, "DejaVu Sans,sans-serif"), "");
  // With the old time back the entry serves again, so the failed lookup did not remove it.
  fs::last_write_time("other.ttf", time);
  EXPECT_EQ(CachedFontFile(cache, "DejaVu Sans,sans-serif"), "other.ttf");
  // Another size at the same time: not used.
  WriteText("other.ttf", "another sans, longer");
  // Rewriting the file also changed its time. Putting that back leaves the size, 20 bytes against
  // 12, as the only difference.
  fs::last_write_time("other.ttf", time);
  EXPECT_EQ(CachedFontFile(cache, "DejaVu Sans,sans-serif"), "");
  // Gone, or a folder in its place: not used, and not kept.
  fs::remove("mono.ttf");
  EXPECT_EQ(CachedFontFile(cache, "monospace"), "");
  fs::create_directory("mono.ttf");
  EXPECT_EQ(CachedFontFile(cache, "monospace"), "");
  EXPECT_FALSE(RememberFontFile(cache, "monospace", "mono.ttf", error));
  // A cache of another form or damaged is no cache.
  WriteText(cache, "garbage\0\xff");
  EXPECT_EQ(CachedFontFile(cache, "DejaVu Sans,sans-serif"), "");
  EXPECT_EQ(CachedFontFile("", "DejaVu Sans,sans-serif"), "") << "no cache folder";
}

// Two runs keeping their fonts at once: every cache file read in between is
// whole (each a writer's whole text), and no temporary file stays.
TEST_F(FontCache, TwoWritersAtOnceLeaveAWholeCache) {
  const std::string cache = (fs::path(folder_) / "cache" / "font-paths").string();
  WriteText("a.ttf", "a");
  WriteText("b.ttf", "bb");
  std::string error;
  // Done before the writers start, so the reading loop finds a filled cache from its first pass; a
  // missing file would count as torn.
  ASSERT_TRUE(RememberFontFile(cache, "first", "a.ttf", error)) << error;
  std::vector<std::thread> writers;
  int failures[2] = {0, 0};
  for (int w = 0; w < 2; ++w) {
    // The loop variable is captured by value because it changes while the thread runs. Each writer
    // adds only to its own element of failures, so no lock is needed.
    writers.emplace_back([&, w] {
      std::string reason;
      for (int n = 0; n < 200; ++n) {
        failures[w] += !RememberFontFile(cache, w == 0 ? "first" : "second", w == 0 ? "a.ttf" : "b.ttf", reason);
      }
    });
  }
  int torn = 0;
  for (int n = 0; n < 200; ++n) {
    const std::string text = ReadText(cache);
    // The emptiness test must come first: it short-circuits for an empty text, on which back()
    // would be undefined.
    torn += ParseFontCacheText(text).empty() || text.back() != '\n';
  }
  // Joining comes before the counters are read and the folder is listed; a running writer could
  // still be changing both.
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(CachedFontFile(cache, "first"), "a.ttf");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(cache).parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"font-paths"});
}

TEST(UserCacheFolder, FollowsXdgCacheHomeOrTheHomeFolder) {
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  // Copied because a later setenv may invalidate what getenv returned; afterwards the pointer only
  // tells whether the variable was set.
  const std::string savedCache = oldCache != nullptr ? oldCache : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  ::setenv("XDG_CACHE_HOME", "/tmp/somewhere", 1);
  EXPECT_EQ(FontCacheFile(), "/tmp/somewhere/cubemap-editor/font-paths");
  ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/someone/", 1);
  // A relative XDG_CACHE_HOME is passed over in favour of HOME, and the slash ending HOME is not
  // doubled.
  EXPECT_EQ(FontCacheFile(), "/home/someone/.cache/cubemap-editor/font-paths");
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(FontCacheFile(), "/home/someone/.cache/cubemap-editor/font-paths");
  if (oldCache != nullptr) ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  if (oldHome != nullptr) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace cme
