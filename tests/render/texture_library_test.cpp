#include "render/texture_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "gl_recorder.h"
#include "platform/run_files.h"
#include "support/allocation_watch.h"
#include "support/working_folder.h"

namespace cme {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A new-form image with these 0xAARRGGBB pixels, rows from the top.
Image MakeImage(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& pixels) {
  Image image;
  EXPECT_TRUE(PrepareImage(image, width, height));
  for (std::size_t n = 0; n < pixels.size(); ++n) image.words[IMAGE_NEW_HEADER_WORDS + n] = pixels[n];
  return image;
}

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 32-bit uncompressed BMP file of 0xAARRGGBB pixels given from the top
// row; stored bottom-up, or top-down (negative height) when asked.
Bytes Bmp32(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& pixels,
            bool topDown = false) {
  Bytes out = {'B', 'M'};
  const std::uint32_t pixelBytes = static_cast<std::uint32_t>(width * height * 4);
  Put32(out, 54 + pixelBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(topDown ? -height : height));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, pixelBytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (std::int32_t r = 0; r < height; ++r) {
    const std::int32_t y = topDown ? r : height - 1 - r;
    for (std::int32_t x = 0; x < width; ++x) Put32(out, pixels[static_cast<std::size_t>(y * width + x)]);
  }
  return out;
}

// A 24-bit uncompressed BMP file of 0xRRGGBB pixels given from the top row,
// stored bottom-up, each row padded to 4 bytes with bytes that are not
// picture.
Bytes Bmp24(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& pixels) {
  const auto stride = static_cast<std::uint32_t>((width * 3 + 3) / 4 * 4);
  Bytes out = {'B', 'M'};
  Put32(out, 54 + stride * static_cast<std::uint32_t>(height));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, 24);
  for (int n = 0; n < 6; ++n) Put32(out, 0);
  for (std::int32_t y = height - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t c = pixels[static_cast<std::size_t>(y * width + x)];
      out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16)});
    }
    while ((out.size() - 54) % 4 != 0) out.push_back(0xEE);
  }
  return out;
}

// An 8-bit RLE BMP of one colour drawn by runs of up to 255 pixels.
Bytes PlainRle8(std::uint32_t width, std::uint32_t height) {
  Bytes out = {'B', 'M'};
  Put32(out, 0);  // file size, not read
  Put32(out, 0);
  Put32(out, 54 + 8);
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);
  Put16(out, 8);
  Put32(out, 1);  // RLE8
  for (int n = 0; n < 4; ++n) Put32(out, n == 2 ? 2 : 0);  // image size, resolution, 2 colours
  Put32(out, 0);
  Put32(out, 0x00FF0000);
  Put32(out, 0x000000FF);
  for (std::uint32_t row = 0; row < height; ++row) {
    for (std::uint32_t left = width; left > 0; left -= std::min<std::uint32_t>(left, 255)) {
      out.push_back(static_cast<std::uint8_t>(std::min<std::uint32_t>(left, 255)));
      out.push_back(1);
    }
    out.push_back(0);
    out.push_back(row + 1 == height ? 1 : 0);
  }
  return out;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const glrec::Call* OnlyCall(const char* name) {
  const glrec::Call* found = nullptr;
  for (const glrec::Call& call : glrec::Calls()) {
    if (call.name != name) continue;
    EXPECT_EQ(found, nullptr) << "more than one " << name;
    found = &call;
  }
  return found;
}

std::vector<const glrec::Call*> CallsNamed(const char* name) {
  std::vector<const glrec::Call*> found;
  for (const glrec::Call& call : glrec::Calls()) {
    if (call.name == name) found.push_back(&call);
  }
  return found;
}

// Runs a test inside a fresh empty working folder, with a fresh recorder.
class WorkingFolder : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    glrec::Reset();
  }
  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      names.push_back(fs::relative(entry.path(), folder).string());
    }
    return names;
  }
};

TEST(TextureFileNameTest, FolderPrefixFourDigitsAndTestCharts) {
  // Inside Textures, with the system's own separator ("Textures\\" on
  // Windows).
  const std::string folder = std::string("Textures") + FolderSeparator();
  const struct {
    std::int64_t index;
    const char* file;  // within the folder; none for an index outside 0..24
  } cases[] = {
      {0, "CAPT0000.BMP"},   {7, "CAPT0007.BMP"},
      {15, "CAPT0015.BMP"},  {22, "CAPT0022.BMP"},
      {23, "TestPic256.BMP"}, {24, "TestPic500.BMP"},
      {-1, nullptr},         {25, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextureFileName(c.index), c.file == nullptr ? std::string() : folder + c.file)
        << c.index;
  }
}

TEST(UploadTextureTest, TwoByTwoPictureGivesBottomRowFirstRgbBytes) {
  glrec::Reset();
  // Top row red, green; bottom row blue, white.
  const Image image = MakeImage(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  const std::uint32_t name = UploadTexture(image);

  EXPECT_EQ(name, 1u);
  EXPECT_EQ(glrec::BoundTexture(), name);
  const auto& calls = glrec::Calls();
  ASSERT_EQ(calls.size(), 5u) << glrec::Describe(calls);
  EXPECT_EQ(calls[0].name, "glGenTextures");
  EXPECT_EQ(calls[0].args, (std::vector<double>{1}));
  EXPECT_EQ(calls[1].name, "glBindTexture");
  EXPECT_EQ(calls[1].args, (std::vector<double>{GL_TEXTURE_2D, 1}));
  EXPECT_EQ(calls[2].name, "glTexImage2D");
  EXPECT_EQ(calls[2].args,
            (std::vector<double>{GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
  EXPECT_EQ(calls[2].pixels, (Bytes{0, 0, 255, 255, 255, 255, 255, 255,    // bottom row
                                    255, 0, 0, 255, 0, 255, 0, 255}));     // top row
  EXPECT_EQ(calls[3].name, "glTexParameteri");
  EXPECT_EQ(calls[3].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}));
  EXPECT_EQ(calls[4].name, "glTexParameteri");
  EXPECT_EQ(calls[4].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}));
}

TEST(UploadTextureTest, AlphaIsIgnoredAndNoColourIsTransparent) {
  glrec::Reset();
  // Alpha 0, magenta, a half-transparent grey: all come out opaque as they are.
  UploadTexture(MakeImage(3, 1, {0x00123456, 0xFFFF00FF, 0x80808080}));
  const glrec::Call* upload = OnlyCall("glTexImage2D");
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->pixels, (Bytes{0x12, 0x34, 0x56, 255, 255, 0, 255, 255, 128, 128, 128, 255}));
}

TEST(UploadTextureTest, OddSizesAndOldHeaderFormGoUpAtTheirOwnSize) {
  glrec::Reset();
  // Old form: first 16-bit word is width << 3 with the pixel size below it,
  // second 16-bit word the height. 3 x 2, not a power of two.
  Image old;
  old.words = {(2u << 16) | (3u << 3) | 4u, 1, 2, 3, 4, 5, 6};
  UploadTexture(old);
  const glrec::Call* upload = OnlyCall("glTexImage2D");
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->args[3], 3);
  EXPECT_EQ(upload->args[4], 2);
  EXPECT_EQ(upload->pixels, (Bytes{0, 0, 4, 255, 0, 0, 5, 255, 0, 0, 6, 255,
                                   0, 0, 1, 255, 0, 0, 2, 255, 0, 0, 3, 255}));
}

TEST(UploadTextureTest, PixelsTheMemoryCannotHoldMakeATextureWithoutAnImage) {
  glrec::Reset();
  const Image image = MakeImage(1024, 1024, {});
  test::RefuseAllocationsFrom(1 << 20);  // the 4 MB of bytes for OpenGL
  const std::uint32_t name = UploadTexture(image);
  test::StopRefusingAllocations();
  EXPECT_EQ(name, 1u);
  EXPECT_EQ(glrec::BoundTexture(), 1u);
  EXPECT_TRUE(CallsNamed("glTexImage2D").empty());
  EXPECT_EQ(CallsNamed("glTexParameteri").size(), 2u);
}

TEST(UploadTextureTest, EmptyImageMakesATextureWithoutAnImage) {
  glrec::Reset();
  const std::uint32_t name = UploadTexture(Image{});
  EXPECT_EQ(name, 1u);
  EXPECT_EQ(glrec::BoundTexture(), 1u);
  EXPECT_TRUE(CallsNamed("glTexImage2D").empty()) << glrec::Describe(glrec::Calls());
  EXPECT_EQ(CallsNamed("glTexParameteri").size(), 2u);
}

TEST_F(WorkingFolder, LibraryWithoutAnyFileFillsAllEntriesAndCreatesNothing) {
  for (bool withFolder : {false, true}) {
    SCOPED_TRACE(withFolder ? "empty Textures folder" : "no Textures folder");
    glrec::Reset();
    if (withFolder) fs::create_directory("Textures");
    TextureTable table;
    LoadTextureLibrary(table);

    std::set<std::uint32_t> names(table.names.begin(), table.names.end());
    EXPECT_EQ(names.size(), 25u);
    EXPECT_EQ(names.count(0), 0u);
    for (bool loaded : table.loaded) EXPECT_FALSE(loaded);
    EXPECT_EQ(CallsNamed("glGenTextures").size(), 25u);
    EXPECT_TRUE(CallsNamed("glTexImage2D").empty());
    EXPECT_EQ(Listing(folder_), (withFolder ? std::vector<std::string>{"Textures"}
                                            : std::vector<std::string>{}));
  }
}

// OpenGL 1.1 takes the pictures as red, green, blue, alpha bytes; from 1.2
// on the decoded words go up as they are (GL_BGRA), turned bottom row first
// in place (these files are 32-bit ones, which are decoded). Either way the
// texture holds the same texels.
constexpr const char* GL_VERSIONS[] = {"1.1 Mesa", "1.2", "4.5 (Compatibility Profile) Mesa 22.3.6"};

void ExpectUploadForm(const glrec::Call& upload, const char* version) {
  const bool words = std::string(version) != "1.1 Mesa";
  EXPECT_EQ(upload.args[2], GL_RGB);
  EXPECT_EQ(upload.args[6], words ? 0x80E1 /* GL_BGRA */ : GL_RGBA);
  EXPECT_EQ(upload.args[7], words ? 0x8367 /* GL_UNSIGNED_INT_8_8_8_8_REV */ : GL_UNSIGNED_BYTE);
}

TEST_F(WorkingFolder, LibraryReadsEachFileIntoItsOwnEntry) {
  fs::create_directory("Textures");
  WriteFile("Textures/CAPT0007.BMP", Bmp32(1, 1, {0xFF070707}));
  WriteFile("Textures/CAPT0015.BMP", Bmp32(1, 1, {0xFF151515}));
  WriteFile("Textures/TestPic500.BMP", Bmp32(2, 1, {0xFF242424, 0xFF000000}));
  // Names the library must not take for its own.
  WriteFile("Textures/CAPT7.BMP", Bmp32(1, 1, {0xFFEEEEEE}));
  WriteFile("Textures/CAPT0025.BMP", Bmp32(1, 1, {0xFFEEEEEE}));
  for (const char* version : GL_VERSIONS) {
    SCOPED_TRACE(version);
    glrec::Reset();
    glrec::SetVersion(version);
    TextureTable table;
    LoadTextureLibrary(table);

    // Each upload follows the bind of the name just made; find whose it is.
    std::vector<std::pair<std::uint32_t, Bytes>> uploads;
    GLuint bound = 0;
    for (const glrec::Call& call : glrec::Calls()) {
      if (call.name == "glBindTexture") bound = static_cast<GLuint>(call.args[1]);
      if (call.name == "glTexImage2D") {
        uploads.emplace_back(bound, call.pixels);
        ExpectUploadForm(call, version);
      }
    }
    ASSERT_EQ(uploads.size(), 3u) << glrec::Describe(glrec::Calls());
    EXPECT_EQ(uploads[0], std::make_pair(table.names[7], Bytes{7, 7, 7, 255}));
    EXPECT_EQ(uploads[1], std::make_pair(table.names[15], Bytes{0x15, 0x15, 0x15, 255}));
    EXPECT_EQ(uploads[2],
              std::make_pair(table.names[24], Bytes{0x24, 0x24, 0x24, 255, 0, 0, 0, 255}));
    // Only the entries whose file was decoded count as loaded.
    for (std::size_t n = 0; n < table.loaded.size(); ++n) {
      EXPECT_EQ(table.loaded[n], n == 7 || n == 15 || n == 24) << n;
    }
    // Entry 0 first, in index order.
    for (std::size_t n = 0; n < table.names.size(); ++n) EXPECT_EQ(table.names[n], n + 1);
  }
}

TEST_F(WorkingFolder, FileLoadUsesTheDecodedSizeAndFailsToAnEmptyTexture) {
  // A top-down picture: the height field is negative, the picture 2 x 2.
  WriteFile("topdown.bmp", Bmp32(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, true));
  // Three rows and two columns: the middle row stays where it is when the
  // rows are turned.
  WriteFile("three.bmp", Bmp32(2, 3, {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C,
                                      0xFF0D0E0F, 0xFF101112}));
  // Alpha 0 in a 32-bit file still comes out opaque.
  WriteFile("alpha.bmp", Bmp32(1, 1, {0x00FF00FF}));
  // Header claims 4000 x 4000, the file holds almost nothing.
  Bytes truncated = Bmp32(4000, 1, std::vector<std::uint32_t>(4000, 0xFFFFFFFF));
  truncated[22] = 0xA0;  // height 4000
  truncated[23] = 0x0F;
  truncated.resize(200);
  WriteFile("truncated.bmp", truncated);
  WriteFile("notbmp.bmp", Bytes(100, 'x'));
  // An honest picture just above the decoded size cap.
  WriteFile("huge.bmp", PlainRle8(4097, 4096));

  const struct {
    const char* file;
    int width, height;
    Bytes pixels;
  } cases[] = {
      {"topdown.bmp", 2, 2, {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
      {"three.bmp", 2, 3, {0x0D, 0x0E, 0x0F, 255, 0x10, 0x11, 0x12, 255,
                           0x07, 0x08, 0x09, 255, 0x0A, 0x0B, 0x0C, 255,
                           0x01, 0x02, 0x03, 255, 0x04, 0x05, 0x06, 255}},
      {"alpha.bmp", 1, 1, {255, 0, 255, 255}},
      {"truncated.bmp", 0, 0, {}},
      {"notbmp.bmp", 0, 0, {}},
      {"huge.bmp", 0, 0, {}},
      {"missing.bmp", 0, 0, {}},
  };
  for (const char* version : GL_VERSIONS) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(version) + ": " + c.file);
      glrec::Reset();
      glrec::SetVersion(version);
      const std::uint32_t name = LoadTextureFile(c.file);
      EXPECT_EQ(name, 1u);
      const auto uploads = CallsNamed("glTexImage2D");
      if (c.width == 0) {
        EXPECT_TRUE(uploads.empty());
      } else {
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0]->args[3], c.width);
        EXPECT_EQ(uploads[0]->args[4], c.height);
        EXPECT_EQ(uploads[0]->pixels, c.pixels);
        ExpectUploadForm(*uploads[0], version);
      }
    }
  }
  EXPECT_FALSE(fs::exists("missing.bmp"));
}

// The library reads its files one after another through blocks it keeps:
// each texture holds its own picture whatever came before it, a larger or a
// smaller one, one stored as it is drawn (24 bits, bottom row first: from
// OpenGL 1.2 on it goes up straight from the file as GL_BGR) or one that
// must be decoded; a file that cannot be read after a good one gives a
// texture without an image.
TEST_F(WorkingFolder, EachTextureHoldsOnlyItsOwnPictureWhateverCameBefore) {
  fs::create_directory("Textures");
  // Odd widths: rows of 9 and 3 bytes padded to 12 and 4.
  const std::vector<std::uint32_t> big(5 * 4, 0x0A0B0C);
  std::vector<std::uint32_t> big2 = big;
  big2[0] = 0x102030;
  big2[19] = 0x405060;
  WriteFile("Textures/CAPT0000.BMP", Bmp24(5, 4, big2));
  WriteFile("Textures/CAPT0001.BMP", Bmp24(3, 1, {0x010203, 0x040506, 0x070809}));
  WriteFile("Textures/CAPT0002.BMP", Bytes(100, 'x'));
  WriteFile("Textures/CAPT0003.BMP", Bmp32(2, 2, {0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444}));
  WriteFile("Textures/CAPT0004.BMP", Bmp32(1, 1, {0xFF555555}));
  WriteFile("Textures/CAPT0005.BMP", Bmp24(1, 2, {0xAABBCC, 0xDDEEFF}));
  Bytes cut = Bmp24(2, 2, {0, 0, 0, 0});
  cut.resize(cut.size() - 1);  // the last row's last byte missing
  WriteFile("Textures/CAPT0006.BMP", cut);

  // Bottom row first, red, green, blue, 255.
  std::vector<Bytes> expected(7);
  for (std::int32_t y = 3; y >= 0; --y) {
    for (std::int32_t x = 0; x < 5; ++x) {
      const std::uint32_t c = big2[static_cast<std::size_t>(y * 5 + x)];
      expected[0].insert(expected[0].end(), {static_cast<std::uint8_t>(c >> 16),
                                             static_cast<std::uint8_t>(c >> 8),
                                             static_cast<std::uint8_t>(c), 255});
    }
  }
  expected[1] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
  expected[3] = {0x33, 0x33, 0x33, 255, 0x44, 0x44, 0x44, 255, 0x11, 0x11, 0x11, 255,
                 0x22, 0x22, 0x22, 255};
  expected[4] = {0x55, 0x55, 0x55, 255};
  expected[5] = {0xDD, 0xEE, 0xFF, 255, 0xAA, 0xBB, 0xCC, 255};
  const bool stored[7] = {true, true, false, false, false, true, false};

  for (const char* version : GL_VERSIONS) {
    SCOPED_TRACE(version);
    const bool takesBgr = std::string(version) != "1.1 Mesa";
    glrec::Reset();
    glrec::SetVersion(version);
    TextureTable table;
    LoadTextureLibrary(table);
    std::vector<Bytes> uploaded(7);
    std::vector<double> formats(7, 0);
    GLuint bound = 0;
    for (const glrec::Call& call : glrec::Calls()) {
      if (call.name == "glBindTexture") bound = static_cast<GLuint>(call.args[1]);
      if (call.name != "glTexImage2D") continue;
      for (std::size_t n = 0; n < 7; ++n) {
        if (table.names[n] != bound) continue;
        EXPECT_TRUE(uploaded[n].empty()) << "entry " << n << " went up twice";
        uploaded[n] = call.pixels;
        formats[n] = call.args[6];
      }
    }
    for (std::size_t n = 0; n < 7; ++n) {
      SCOPED_TRACE("entry " + std::to_string(n));
      EXPECT_EQ(uploaded[n], expected[n]);
      EXPECT_EQ(table.loaded[n], !expected[n].empty());
      if (expected[n].empty()) continue;
      EXPECT_EQ(formats[n], !takesBgr ? GL_RGBA : stored[n] ? 0x80E0 /* GL_BGR */ : 0x80E1 /* GL_BGRA */);
    }
  }
}

TEST(BindTextureTest, BindsTheNameToTheTwoDimensionalTarget) {
  glrec::Reset();
  BindTexture(17);
  ASSERT_EQ(glrec::Calls().size(), 1u);
  EXPECT_EQ(glrec::Calls()[0].name, "glBindTexture");
  EXPECT_EQ(glrec::Calls()[0].args, (std::vector<double>{GL_TEXTURE_2D, 17}));
}

}  // namespace
}  // namespace cme
