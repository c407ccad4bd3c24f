/*
 * Checks how a key bindings file changes the program-wide table behind ActiveKeyBindings(). The
 * fixture gives each test a temporary folder; a test passes a file name to ApplyKeyBindingsFile,
 * then compares the returned error lines and the resulting keys. The table outlives a test, so
 * TearDown puts the defaults back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/key_bindings.h"
#include "platform/actions.h"
#include "platform/keys.h"

namespace cme {
namespace {

class KeyBindingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of this run's own: other builds' test programs may run this
    // case at the same time.
    folder = std::filesystem::temp_directory_path() /
             ("cme-bindings-" + std::to_string(std::random_device()()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    ActiveKeyBindings() = DefaultKeyBindings();
    std::filesystem::remove_all(folder);
  }
  std::string Write(const std::string& text) {
    const std::filesystem::path file = folder / "bindings";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the caller opens the file.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  std::filesystem::path folder;
};

int FirstKey(Action action) { return ActiveKeyBindings().of(action).chords[0].key; }

TEST_F(KeyBindingsFile, MissingFileMeansTheDefaultKeysSilently) {
  ActiveKeyBindings().of(Action::AddCube).count = 0;  // left over from before
  EXPECT_TRUE(ApplyKeyBindingsFile((folder / "none").string()).empty());
  EXPECT_EQ(ActiveKeyBindings().of(Action::AddCube).count, 3);
  EXPECT_TRUE(ApplyKeyBindingsFile("").empty());
}

TEST_F(KeyBindingsFile, BadLineIsReportedWithFileAndLineTheRestApplies) {
  const std::string name = Write("add-cube = I\nremove-cube = Inser\n");
  const std::vector<std::string> errors = ApplyKeyBindingsFile(name);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], name + ":2: no key is called \"Inser\"");
  EXPECT_EQ(FirstKey(Action::AddCube), KEY_I);
  EXPECT_EQ(FirstKey(Action::RemoveCube), KEY_DELETE);
}

TEST_F(KeyBindingsFile, UnreadableOrOversizedFileKeepsTheDefaults) {
  const std::vector<std::string> errors = ApplyKeyBindingsFile(folder.string());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], folder.string() + ": it is a folder; default keys used");
  // The first line's 13 bytes put the file 13 over the limit; its valid binding must not be
  // applied either.
  const std::string name = Write("add-cube = I\n" + std::string(MAX_BINDINGS_FILE_BYTES, '#'));
  const std::vector<std::string> big = ApplyKeyBindingsFile(name);
  ASSERT_EQ(big.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(big[0].rfind(name + ": larger than", 0), 0u) << big[0];
  EXPECT_EQ(FirstKey(Action::AddCube), KEY_INSERT);
}

}  // namespace
}  // namespace cme
