#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "picture_decoder_results.h"
#include "platform/image.h"
#include "support/allocation_watch.h"
#include "support/test_paths.h"

namespace cme {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string SUITE = std::string(cme::test::TestDataDir()) + "/bmpsuite/";

constexpr std::uint32_t RED = 0xFFFF0000;
constexpr std::uint32_t GREEN = 0xFF00FF00;
constexpr std::uint32_t BLUE = 0xFF0000FF;
constexpr std::uint32_t WHITE = 0xFFFFFFFF;
constexpr std::uint32_t BLACK = 0xFF000000;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// File header and 40-byte info header; the pixels start at `pixelOffset`.
Bytes BmpHeaders(std::int32_t width, std::int32_t height, std::uint32_t bits,
                 std::uint32_t compression, std::uint32_t pixelOffset) {
  Bytes b(pixelOffset, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, pixelOffset);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 30, compression);
  return b;
}

void FinishFile(Bytes& b) { Put32(b, 2, static_cast<std::uint32_t>(b.size())); }

// A 24-bit picture given top row first, written bottom-up (or top-down)
// with every row padded to four bytes.
Bytes Bmp24(const std::vector<std::vector<std::uint32_t>>& rowsFromTop, bool topDown) {
  const auto width = static_cast<std::int32_t>(rowsFromTop[0].size());
  const auto height = static_cast<std::int32_t>(rowsFromTop.size());
  Bytes b = BmpHeaders(width, topDown ? -height : height, 24, 0, 54);
  for (std::int32_t i = 0; i < height; ++i) {
    const auto& row = rowsFromTop[static_cast<std::size_t>(topDown ? i : height - 1 - i)];
    for (std::uint32_t c : row) {
      b.push_back(static_cast<std::uint8_t>(c));        // blue
      b.push_back(static_cast<std::uint8_t>(c >> 8));   // green
      b.push_back(static_cast<std::uint8_t>(c >> 16));  // red
    }
    while ((b.size() - 54) % 4 != 0) b.push_back(0xEE);  // padding is not picture
  }
  FinishFile(b);
  return b;
}

const std::vector<std::vector<std::uint32_t>> TWO_BY_TWO = {{RED, GREEN}, {BLUE, WHITE}};

// A 4 x 2 RLE8 picture: top row red, red, blue, blue; bottom row all blue.
// `width` and `height` are the header's claim.
Bytes Rle8(std::int32_t width, std::int32_t height) {
  Bytes b = BmpHeaders(width, height, 8, 1, 54 + 2 * 4);
  Put32(b, 46, 2);                                // two palette entries
  Put32(b, 54, 0x00FF0000);                       // 0: red (B, G, R, 0)
  Put32(b, 58, 0x000000FF);                       // 1: blue
  const Bytes codes = {4, 1, 0, 0,                // bottom row: 4 x blue, end of line
                       2, 0, 2, 1, 0, 1};         // top row: 2 x red, 2 x blue, end of bitmap
  b.insert(b.end(), codes.begin(), codes.end());
  FinishFile(b);
  return b;
}

bool Decode(const Bytes& b, Image& image) { return DecodeBmpImage(b.data(), b.size(), image); }

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint32_t> Pixels(const Image& image) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t y = 0; y < ImageHeight(image); ++y)
    for (std::uint32_t x = 0; x < ImageWidth(image); ++x) out.push_back(ImagePixel(image, x, y));
  return out;
}

// A prepared image that a failed decode must leave exactly as it is.
Image Sentinel() {
  Image image;
  EXPECT_TRUE(PrepareImage(image, 3, 5));
  image.words[4 + 7] = 0x12345678;
  return image;
}

class SizeLimitGuard {
 public:
  SizeLimitGuard() : saved_(ImageSizeLimit()) {}
  ~SizeLimitGuard() { SetImageSizeLimit(saved_); }

 private:
  std::uint32_t saved_;
};

// --- Images in memory -------------------------------------------------------

TEST(ImageBlock, PrepareGivesZeroFilledNewFormAndRefusesBadSizes) {
  Image image;
  ASSERT_TRUE(PrepareImage(image, 3, 2));
  EXPECT_EQ(image.words, (std::vector<std::uint32_t>{7, 0, 3, 2, 0, 0, 0, 0, 0, 0}));

  SizeLimitGuard guard;
  SetImageSizeLimit(8);
  const Image before = image;
  for (auto [w, h] : {std::pair{0u, 2u}, {2u, 0u}, {9u, 1u}, {1u, 9u}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    EXPECT_FALSE(PrepareImage(image, w, h));
    EXPECT_EQ(image.words, before.words);
  }
  EXPECT_TRUE(PrepareImage(image, 8, 8));
}

TEST(ImageBlock, SizeFromEitherHeaderFormNeverExceedsTheBlock) {
  // Old form: first 16-bit word = width << 3 | pixel size, second = height.
  const std::uint32_t oldHeader = (2u << 16) | (3u << 3) | 4u;
  struct Case {
    const char* what;
    std::vector<std::uint32_t> words;
    std::uint32_t width, height;
  } cases[] = {
      {"empty block", {}, 0, 0},
      {"new form, whole", {7, 0, 2, 2, 1, 2, 3, 4}, 2, 2},
      {"new form, one row short", {7, 0, 2, 3, 1, 2, 3, 4}, 2, 2},
      {"new form, not one whole row", {7, 0, 5, 1, 1, 2, 3, 4}, 0, 0},
      {"new form, header cut", {7, 0, 2}, 0, 0},
      {"new form, zero height", {7, 0, 2, 0}, 2, 0},
      {"old form, whole", {oldHeader, 1, 2, 3, 4, 5, 6}, 3, 2},
      {"old form, one row short", {oldHeader, 1, 2, 3, 4}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image image{c.words};
    EXPECT_EQ(ImageWidth(image), c.width);
    EXPECT_EQ(ImageHeight(image), c.height);
    // All pixels at once: the same size and, row by row, the same pixels.
    const ImagePixels pixels = PixelsOf(image);
    const bool any = c.width > 0 && c.height > 0;
    EXPECT_EQ(pixels.width, any ? c.width : 0u);
    EXPECT_EQ(pixels.height, any ? c.height : 0u);
    EXPECT_EQ(pixels.rows == nullptr, !any);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
      for (std::uint32_t x = 0; x < pixels.width; ++x) {
        EXPECT_EQ(pixels.rows[y * pixels.width + x], ImagePixel(image, x, y));
      }
    }
  }
}

TEST(ImageBlock, PixelReadsRowsFromTheTopAndGivesZeroOutside) {
  const Image fresh{{7, 0, 2, 3, 11, 12, 21, 22, 31}};  // third row incomplete
  EXPECT_EQ(ImagePixel(fresh, 0, 0), 11u);
  EXPECT_EQ(ImagePixel(fresh, 1, 0), 12u);
  EXPECT_EQ(ImagePixel(fresh, 0, 1), 21u);
  EXPECT_EQ(ImagePixel(fresh, 1, 1), 22u);
  for (auto [x, y] : {std::pair<std::int64_t, std::int64_t>{0, 2}, {2, 0}, {-1, 0}, {0, -1},
                      {INT64_MAX, 0}, {0, INT64_MIN}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    EXPECT_EQ(ImagePixel(fresh, x, y), 0u);
  }
  const Image old{{(2u << 16) | (2u << 3), 11, 12, 21, 22}};
  EXPECT_EQ(ImagePixel(old, 1, 1), 22u);
  EXPECT_EQ(ImagePixel(old, 0, 1), 21u);
  EXPECT_EQ(ImagePixel(Image{}, 0, 0), 0u);
}

// --- Hand-made BMP files ----------------------------------------------------

TEST(BmpDecode, TwoByTwoTruecolourBottomUpAndTopDown) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    const Bytes file = Bmp24(TWO_BY_TWO, topDown);
    ASSERT_EQ(file.size(), 54u + 2 * 8);  // two rows of 6 bytes padded to 8
    Image image = Sentinel();
    ASSERT_TRUE(Decode(file, image));
    EXPECT_EQ(image.words, (std::vector<std::uint32_t>{7, 0, 2, 2, RED, GREEN, BLUE, WHITE}));
  }
}

TEST(BmpDecode, OddWidthRowsSkipTheirPadding) {
  const std::vector<std::vector<std::uint32_t>> picture = {
      {RED, GREEN, BLUE}, {WHITE, BLACK, RED}, {GREEN, GREEN, BLUE}};
  Image image;
  ASSERT_TRUE(Decode(Bmp24(picture, false), image));
  EXPECT_EQ(Pixels(image), (std::vector<std::uint32_t>{RED, GREEN, BLUE, WHITE, BLACK, RED,
                                                       GREEN, GREEN, BLUE}));
}

TEST(BmpDecode, RunLengthPicture) {
  Image image = Sentinel();
  if (!test::ThisPictureDecoder().readsRunLengths) {
    const Image before = image;
    EXPECT_FALSE(Decode(Rle8(4, 2), image));
    EXPECT_EQ(image.words, before.words);
    return;
  }
  ASSERT_TRUE(Decode(Rle8(4, 2), image));
  EXPECT_EQ(ImageWidth(image), 4u);
  EXPECT_EQ(Pixels(image), (std::vector<std::uint32_t>{RED, RED, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE}));
}

// Each case breaks one thing in a good file; the header check names it and
// the decode leaves the image as it was.
TEST(BmpDecode, HeaderCheckRefusesWhatTheFileCannotBack) {
  const Bytes good = Bmp24(TWO_BY_TWO, false);
  const Bytes goodRle = Rle8(4, 2);
  ASSERT_EQ(CheckBmpHeader(good.data(), good.size()), BmpVerdict::Ok);
  ASSERT_EQ(CheckBmpHeader(goodRle.data(), goodRle.size()), BmpVerdict::Ok);

  struct Case {
    const char* what;
    Bytes file;
    BmpVerdict verdict;
  };
  auto with32 = [](Bytes b, std::size_t at, std::uint32_t v) { Put32(b, at, v); return b; };
  auto with16 = [](Bytes b, std::size_t at, std::uint32_t v) { Put16(b, at, v); return b; };
  const Case cases[] = {
      {"empty", {}, BmpVerdict::Truncated},
      {"cut inside the info header", Bytes(good.begin(), good.begin() + 30), BmpVerdict::Truncated},
      {"no signature", with16(good, 0, 0x4142), BmpVerdict::NotBmp},
      {"header size 66", with32(good, 14, 66), BmpVerdict::BadHeaderSize},
      {"header size 16", with32(good, 14, 16), BmpVerdict::BadHeaderSize},
      {"planes 2", with16(good, 26, 2), BmpVerdict::BadPlanes},
      {"planes 0", with16(good, 26, 0), BmpVerdict::BadPlanes},
      {"0 bits per pixel", with16(good, 28, 0), BmpVerdict::BadBitCount},
      {"64 bits per pixel", with16(good, 28, 64), BmpVerdict::BadBitCount},
      {"JPEG inside", with32(good, 30, 4), BmpVerdict::BadCompression},
      {"alpha bit fields", with32(good, 30, 6), BmpVerdict::BadCompression},
      {"RLE8 on 24 bits", with32(good, 30, 1), BmpVerdict::BadCompression},
      {"bit fields on 24 bits", with32(good, 30, 3), BmpVerdict::BadCompression},
      {"top-down RLE", with32(goodRle, 22, static_cast<std::uint32_t>(-2)), BmpVerdict::BadCompression},
      {"width 0", with32(good, 18, 0), BmpVerdict::BadSize},
      {"width -2", with32(good, 18, static_cast<std::uint32_t>(-2)), BmpVerdict::BadSize},
      {"height 0", with32(good, 22, 0), BmpVerdict::BadSize},
      {"height -2^31", with32(good, 22, 0x80000000u), BmpVerdict::BadSize},
      {"width above the limit", with32(good, 18, ImageSizeLimit() + 1), BmpVerdict::BadSize},
      {"one byte of pixels missing", Bytes(good.begin(), good.end() - 1), BmpVerdict::DataOutsideFile},
      {"pixels start inside the header", with32(good, 10, 50), BmpVerdict::DataOutsideFile},
      {"pixels start past the end", with32(good, 10, 4000), BmpVerdict::DataOutsideFile},
      {"one more row claimed", with32(good, 22, 3), BmpVerdict::DataOutsideFile},
      {"colour table past the end", with16(good, 28, 8), BmpVerdict::DataOutsideFile},
      {"16000 x 16000 truecolour", with32(with32(good, 18, 16000), 22, 16000),
       BmpVerdict::DataOutsideFile},
      {"16000 x 16000 RLE", with32(with32(goodRle, 18, 16000), 22, 16000),
       BmpVerdict::RleDataTooShort},
      {"RLE one pixel over 128 per byte", with32(goodRle, 18, 128 * 10 / 2 + 1),
       BmpVerdict::RleDataTooShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckBmpHeader(c.file.data(), c.file.size()), c.verdict);
    Image image = Sentinel();
    const Image before = image;
    EXPECT_FALSE(Decode(c.file, image));
    EXPECT_EQ(image.words, before.words);
  }
  // The RLE limit is exactly 128 pixels per byte of RLE data (10 bytes here).
  const Bytes atLimit = with32(goodRle, 18, 128 * 10 / 2);
  EXPECT_EQ(CheckBmpHeader(atLimit.data(), atLimit.size()), BmpVerdict::Ok);
}

// An RLE8 picture of one colour drawn honestly by runs of up to 255 pixels:
// about 1 byte of file per 128 pixels, however large the picture.
Bytes PlainRle8(std::uint32_t width, std::uint32_t height) {
  Bytes b = BmpHeaders(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 8, 1,
                       54 + 2 * 4);
  Put32(b, 46, 2);
  Put32(b, 54, 0x00FF0000);
  Put32(b, 58, 0x000000FF);
  for (std::uint32_t row = 0; row < height; ++row) {
    for (std::uint32_t left = width; left > 0;) {
      const std::uint32_t run = std::min<std::uint32_t>(left, 255);
      b.push_back(static_cast<std::uint8_t>(run));
      b.push_back(1);
      left -= run;
    }
    b.push_back(0);
    b.push_back(row + 1 == height ? 1 : 0);  // end of line, or of the picture
  }
  FinishFile(b);
  return b;
}

TEST(BmpDecode, PicturesAboveTheDecodedSizeCapAreRefusedFromTheHeader) {
  struct Case {
    std::uint32_t width, height;
    BmpVerdict verdict;
  };
  const Case cases[] = {
      {4096, 4096, BmpVerdict::Ok},
      {8192, 2048, BmpVerdict::Ok},
      {4097, 4096, BmpVerdict::TooManyPixels},
      {16384, 16384, BmpVerdict::TooManyPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    const Bytes file = PlainRle8(c.width, c.height);
    EXPECT_EQ(CheckBmpHeader(file.data(), file.size()), c.verdict);
    if (c.verdict == BmpVerdict::Ok) continue;
    // Read from a file: nothing larger than the file's own bytes is ever
    // allocated, and the image stays as it was. The name is this run's own:
    // other builds' test programs may run this case at the same time.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("cme-image-test-large-" + std::to_string(std::random_device()()) +
                               ".bmp"))
                                 .string();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    Image image = Sentinel();
    const Image before = image;
    test::StartWatchingAllocations();
    const bool loaded = LoadBmpImage(path, image);
    const std::size_t largest = test::StopWatchingAllocations().largest;
    std::filesystem::remove(path);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(image.words, before.words);
    EXPECT_LE(largest, file.size());
  }
  Image image;
  EXPECT_FALSE(PrepareImage(image, 4097, 4096));
  EXPECT_TRUE(image.words.empty());
}

TEST(BmpDecode, SizeLimitFollowsTheSetting) {
  SizeLimitGuard guard;
  EXPECT_EQ(ImageSizeLimit(), 16384u);
  const Bytes file = Bmp24(TWO_BY_TWO, false);
  SetImageSizeLimit(1);
  EXPECT_EQ(CheckBmpHeader(file.data(), file.size()), BmpVerdict::BadSize);
  SetImageSizeLimit(0);  // ignored
  EXPECT_EQ(ImageSizeLimit(), 1u);
  SetImageSizeLimit(2);
  Image image;
  EXPECT_TRUE(Decode(file, image));
}

TEST(BmpLoad, ReadsTheFileAndLeavesNoFileBehindForAMissingOne) {
  Image fromFile;
  ASSERT_TRUE(LoadBmpImage(SUITE + "g/rgb24.bmp", fromFile));
  Image fromBytes;
  ASSERT_TRUE(Decode(ReadAll(SUITE + "g/rgb24.bmp"), fromBytes));
  EXPECT_EQ(fromFile.words, fromBytes.words);

  const std::string missing =
      (std::filesystem::temp_directory_path() / "cme-image-test-no-such.bmp").string();
  std::filesystem::remove(missing);
  Image image = Sentinel();
  const Image before = image;
  EXPECT_FALSE(LoadBmpImage(missing, image));
  EXPECT_EQ(image.words, before.words);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// --- The BMP suite ----------------------------------------------------------

// Good files this system's decoder cannot read (listed with the reason).
bool ListedAsRefused(const std::string& name) {
  for (const auto& refused : test::ThisPictureDecoder().goodButRefused)
    if (name == refused.file) return true;
  return false;
}

std::vector<std::string> SuiteFiles(const char* folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(SUITE + folder))
    names.push_back(std::string(folder) + "/" + entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BmpSuite, GoodFilesDecodeAtTheirOwnSize) {
  const auto names = SuiteFiles("g");
  ASSERT_EQ(names.size(), 27u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Image image = Sentinel();
    const Image before = image;
    if (ListedAsRefused(name)) {
      EXPECT_FALSE(LoadBmpImage(SUITE + name, image));
      EXPECT_EQ(image.words, before.words);
      continue;
    }
    ASSERT_TRUE(LoadBmpImage(SUITE + name, image));
    std::uint32_t width = 127, height = 64;
    if (name == "g/pal8w124.bmp") width = 124, height = 61;
    if (name == "g/pal8w125.bmp") width = 125, height = 62;
    if (name == "g/pal8w126.bmp") width = 126, height = 63;
    if (name == "g/pal8nonsquare.bmp") height = 32;
    EXPECT_EQ(image.words[0], IMAGE_NEW_FORM);
    EXPECT_EQ(ImageWidth(image), width);
    EXPECT_EQ(ImageHeight(image), height);
    EXPECT_EQ(image.words.size(), IMAGE_NEW_HEADER_WORDS + std::size_t{width} * height);
  }
}

// Files that show the same picture in different encodings decode to the
// same pixels as the first of their group.
TEST(BmpSuite, EncodingsOfOnePictureGiveIdenticalPixels) {
  const std::vector<std::vector<const char*>> groups = {
      {"g/pal8.bmp", "g/pal8-0.bmp", "g/pal8os2.bmp", "g/pal8rle.bmp", "g/pal8topdown.bmp",
       "g/pal8v4.bmp", "g/pal8v5.bmp", "q/pal8os2v2.bmp", "q/pal8offs.bmp", "q/pal8oversizepal.bmp"},
      {"g/rgb24.bmp", "g/rgb32.bmp", "g/rgb24pal.bmp", "g/rgb32bfdef.bmp", "q/rgb24largepal.bmp"},
      {"g/pal1.bmp", "g/pal1wb.bmp"},
      {"g/pal4.bmp", "g/pal4rle.bmp"},
      {"g/rgb16.bmp", "g/rgb16bfdef.bmp", "q/rgb16faketrns.bmp"},
      {"g/rgb16-565.bmp", "g/rgb16-565pal.bmp"},
  };
  for (const auto& all : groups) {
    // Files this system's decoder refuses (ThisPictureDecoder) are left out.
    std::vector<const char*> group;
    for (const char* name : all)
      if (!ListedAsRefused(name)) group.push_back(name);
    if (group.size() < 2) continue;
    Image reference;
    ASSERT_TRUE(LoadBmpImage(SUITE + group[0], reference)) << group[0];
    ASSERT_EQ(ImageWidth(reference), 127u);
    for (const char* name : group) {
      SCOPED_TRACE(std::string(name) + " against " + group[0]);
      Image image;
      ASSERT_TRUE(LoadBmpImage(SUITE + name, image));
      EXPECT_EQ(image.words, reference.words);
      // Decoded into an image that held a larger picture, whose block is
      // reused: nothing of the old picture is left.
      Image reused;
      ASSERT_TRUE(PrepareImage(reused, 300, 200));
      std::fill(reused.words.begin() + 1, reused.words.end(), 0xDEADBEEFu);
      ASSERT_TRUE(LoadBmpImage(SUITE + name, reused));
      EXPECT_EQ(reused.words, reference.words);
    }
  }
}

// Known colours of the suite's picture (red top-left corner, black
// bottom-left, white centre, as an independent decoder reads them), and
// 5- and 6-bit channels widened to the full range (white stays white; the
// other widened values are the system decoder's own).
TEST(BmpSuite, SpotCheckedPixels) {
  using Case = test::PixelResult;
  std::vector<Case> cases = {
      {"g/rgb24.bmp", 0, 0, 0xFFFF0000},     {"g/rgb24.bmp", 0, 63, 0xFF000000},
      {"g/rgb24.bmp", 63, 32, 0xFFFFFFFF},   {"g/rgb24.bmp", 126, 0, 0xFF9F9FBD},
      {"g/rgb24.bmp", 10, 5, 0xFFEB5252},    {"g/rgb24.bmp", 100, 50, 0xFF6D6D71},
      {"g/pal8.bmp", 0, 0, 0xFFFF0000},      {"g/pal8.bmp", 126, 0, 0xFF99AACC},
      {"g/pal8.bmp", 126, 63, 0xFF665566},   {"g/pal8.bmp", 100, 50, 0xFF668066},
      {"g/pal8w125.bmp", 124, 61, 0xFF665566},
      {"g/pal1.bmp", 0, 0, 0xFFFFFFFF},      {"g/pal1.bmp", 10, 5, 0xFF000000},
      {"g/pal1bg.bmp", 0, 0, 0xFF40FF40},    {"g/pal1bg.bmp", 10, 5, 0xFF4040FF},
      {"g/pal4gs.bmp", 126, 0, 0xFFA2A2A2},  {"g/pal4gs.bmp", 100, 50, 0xFF747474},
      {"g/rgb16.bmp", 63, 32, 0xFFFFFFFF},
  };
  const auto& own = test::ThisPictureDecoder().ownPixels;
  cases.insert(cases.end(), own.begin(), own.end());
  for (const Case& c : cases) {
    if (ListedAsRefused(c.file)) continue;
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
    Image image;
    ASSERT_TRUE(LoadBmpImage(SUITE + c.file, image));
    EXPECT_EQ(ImagePixel(image, c.x, c.y), c.colour);
  }
}

TEST(BmpSuite, MustRefuseFilesAreRefusedByTheHeaderCheck) {
  struct Case {
    const char* file;
    BmpVerdict verdict;
  } cases[] = {
      {"b/badbitcount.bmp", BmpVerdict::BadBitCount},
      {"b/badheadersize.bmp", BmpVerdict::BadHeaderSize},
      {"b/badplanes.bmp", BmpVerdict::BadPlanes},
      {"b/badwidth.bmp", BmpVerdict::BadSize},
      {"b/reallybig.bmp", BmpVerdict::BadSize},
      {"b/rletopdown.bmp", BmpVerdict::BadCompression},
      {"b/shortfile.bmp", BmpVerdict::DataOutsideFile},
      {"x/ba-bm.bmp", BmpVerdict::NotBmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes file = ReadAll(SUITE + c.file);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(CheckBmpHeader(file.data(), file.size()), c.verdict);
    Image image = Sentinel();
    const Image before = image;
    EXPECT_FALSE(LoadBmpImage(SUITE + c.file, image));
    EXPECT_EQ(image.words, before.words);
  }
}

// Questionable and bad files: decoded at the header's size, or refused with
// the image untouched; never a fault (the sanitizer build watches).
TEST(BmpSuite, OtherFilesDecodeOrAreRefusedCleanly) {
  int decoded = 0, refused = 0;
  for (const char* folder : {"q", "b", "x"}) {
    for (const std::string& name : SuiteFiles(folder)) {
      SCOPED_TRACE(name);
      const Bytes file = ReadAll(SUITE + name);
      Image image = Sentinel();
      const Image before = image;
      if (!Decode(file, image)) {
        ++refused;
        EXPECT_EQ(image.words, before.words);
        continue;
      }
      ++decoded;
      EXPECT_EQ(CheckBmpHeader(file.data(), file.size()), BmpVerdict::Ok);
      EXPECT_EQ(ImageWidth(image), 127u);  // every picture of these folders is 127 x 64
      EXPECT_EQ(ImageHeight(image), 64u);
      EXPECT_EQ(image.words.size(), IMAGE_NEW_HEADER_WORDS + 127 * 64);
    }
  }
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

// Every file of the suite whose pixels are stored as they can be drawn (24
// bits, no compression, bottom row first) gives rows that hold exactly the
// red, green and blue the decoder gives, the padding at each row's end left
// out; every other file is turned away, for the decoder to read.
TEST(BmpSuite, StoredRowsHoldTheDecodedPicture) {
  std::vector<std::string> stored;
  for (const char* folder : {"g", "q", "b", "x"}) {
    for (const std::string& name : SuiteFiles(folder)) {
      SCOPED_TRACE(name);
      const Bytes file = ReadAll(SUITE + name);
      BmpStoredRows rows;
      if (!StoredBmpRows(file.data(), file.size(), rows)) {
        EXPECT_EQ(rows.rows, nullptr);
        continue;
      }
      stored.push_back(name);
      Image image;
      ASSERT_TRUE(Decode(file, image));
      ASSERT_EQ(rows.width, ImageWidth(image));
      ASSERT_EQ(rows.height, ImageHeight(image));
      const std::size_t stride = (std::size_t{rows.width} * 3 + 3) / 4 * 4;
      ASSERT_GE(rows.rows, file.data());
      ASSERT_LE(rows.rows + stride * rows.height, file.data() + file.size());
      std::size_t differing = 0;
      for (std::uint32_t y = 0; y < rows.height; ++y) {
        const std::uint8_t* row = rows.rows + (rows.height - 1 - y) * stride;
        for (std::uint32_t x = 0; x < rows.width; ++x) {
          const std::uint32_t rgb = std::uint32_t{row[x * 3 + 2]} << 16 |
                                    std::uint32_t{row[x * 3 + 1]} << 8 | row[x * 3];
          if (rgb != (ImagePixel(image, x, y) & 0xFFFFFF)) ++differing;
        }
      }
      EXPECT_EQ(differing, 0u);
    }
  }
  // The suite's 24-bit pictures: plain, and with version 5 headers that
  // carry colour profiles. Those with a colour table before the pixels
  // (g/rgb24pal, q/rgb24largepal) are left to the decoder, which refuses
  // them on one system.
  EXPECT_EQ(stored, (std::vector<std::string>{"g/rgb24.bmp", "q/rgb24lprof.bmp",
                                              "q/rgb24prof.bmp", "q/rgb24prof2.bmp"}));

  // Built files: only the stored form is taken.
  const struct {
    const char* what;
    Bytes file;
    bool taken;
  } cases[] = {
      {"bottom-up, rows of 6 bytes padded to 8", Bmp24(TWO_BY_TWO, false), true},
      {"top-down", Bmp24(TWO_BY_TWO, true), false},
      {"a colour table before the pixels",
       [] {
         const Bytes plain = Bmp24(TWO_BY_TWO, false);
         Bytes b(plain.begin(), plain.begin() + 54);
         Put32(b, 10, 54 + 8);
         Put32(b, 46, 2);
         b.resize(54 + 8, 0x40);
         b.insert(b.end(), plain.begin() + 54, plain.end());
         FinishFile(b);
         return b;
       }(),
       false},
      {"32 bits", [] { Bytes b = Bmp24(TWO_BY_TWO, false); Put16(b, 28, 32); return b; }(), false},
      {"OS/2 v2 header (64 bytes)",
       [] {
         Bytes b = BmpHeaders(2, 2, 24, 0, 78);
         Put32(b, 14, 64);
         b.resize(78 + 16, 0x40);
         FinishFile(b);
         return b;
       }(),
       false},
      {"OS/2 header (12 bytes, 16-bit sizes)",
       [] {
         Bytes b(26, 0);
         b[0] = 'B';
         b[1] = 'M';
         Put32(b, 10, 26);
         Put32(b, 14, 12);
         Put16(b, 18, 2);
         Put16(b, 20, 2);
         Put16(b, 22, 1);
         Put16(b, 24, 24);
         b.resize(26 + 16, 0x40);
         FinishFile(b);
         return b;
       }(),
       false},
      {"a row short", [] { Bytes b = Bmp24(TWO_BY_TWO, false); b.resize(b.size() - 8); return b; }(), false},
      {"run lengths", Rle8(4, 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BmpStoredRows rows;
    EXPECT_EQ(StoredBmpRows(c.file.data(), c.file.size(), rows), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(rows.rows, c.file.data() + 54);
    EXPECT_EQ(rows.width, 2u);
    EXPECT_EQ(rows.height, 2u);
  }
}

}  // namespace
}  // namespace cme
