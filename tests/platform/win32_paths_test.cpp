// Path splitting and absolute paths on Windows: '\' and '/' both separate
// folders; drives and server shares are roots.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace cme {
namespace {

// In every case the folder keeps its closing separator or drive colon, so folder plus name gives
// the path back unchanged. "C:castle.cbm" has no separator at all and still splits, after the
// colon.
TEST(Win32Paths, FolderAndNameSplitAtEitherSeparator) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"castle.cbm", "", "castle.cbm"},
      {"maps.v2\\castle.cbm", "maps.v2\\", "castle.cbm"},
      {"out/x\\castle.gltf", "out/x\\", "castle.gltf"},
      {"C:\\maps\\castle.cbm", "C:\\maps\\", "castle.cbm"},
      {"C:castle.cbm", "C:", "castle.cbm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
  }
}

// The ".." steps drop the folder before them: in the first case "b" goes and "." vanishes, leaving
// C:\a\c\d.cbm. At a drive's root there is nothing to drop, so "C:\.." stays "C:\".
TEST(Win32Paths, AbsolutePathsKeepTheirRootAndUseBackslashes) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\a\\b\\..\\c/./d.cbm", "C:\\a\\c\\d.cbm"},
      {"C:/a//b", "C:\\a\\b"},
      {"C:\\..", "C:\\"},
      {"\\\\server\\share\\maps\\..\\x.cbm", "\\\\server\\share\\x.cbm"},
  };
  for (const Case& c : cases) EXPECT_EQ(AbsolutePath(c.path), c.expected) << c.path;
  // The full result depends on the current folder, so only its form and its last part are checked.
  const std::string relative = AbsolutePath("castle.cbm");
  EXPECT_TRUE(IsAbsolutePath(relative)) << relative;
  EXPECT_EQ(FileNameOfPath(relative), "castle.cbm");
}

}  // namespace
}  // namespace cme
