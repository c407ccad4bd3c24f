// Path splitting and absolute paths on Linux: only '/' separates folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/paths.h"

namespace cme {
namespace {

struct SplitCase {
  const char* path;
  const char* folder;
  const char* name;
};

TEST(PosixPaths, FolderAndNameSplitAtTheLastSlashOnly) {
  const SplitCase cases[] = {
      {"castle.cbm", "", "castle.cbm"},
      {"maps/castle.cbm", "maps/", "castle.cbm"},
      {"/srv/maps/castle.cbm", "/srv/maps/", "castle.cbm"},
      {"maps.v2\\castle.cbm", "", "maps.v2\\castle.cbm"},  // a backslash is a name character
      {"out/", "out/", ""},
      {"/", "/", ""},
      {"C:castle.cbm", "", "C:castle.cbm"},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
  }
}

TEST(PosixPaths, AbsolutePathsAreJoinedToTheWorkingFolderAndNormalised) {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string here = cwd;
  // The working folder's parent: its folder part without the last slash,
  // unless that is the root.
  std::string parent = FolderOfPath(here);
  if (parent.size() > 1) parent.pop_back();
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"/a/b/../c/./d.cbm", "/a/c/d.cbm"},
      {"//a///b", "/a/b"},
      {"/..", "/"},
      {"castle.cbm", here == "/" ? "/castle.cbm" : here + "/castle.cbm"},
      {"./maps/../castle.cbm", here == "/" ? "/castle.cbm" : here + "/castle.cbm"},
      {"..", parent},
  };
  for (const Case& c : cases) EXPECT_EQ(AbsolutePath(c.path), c.expected) << c.path;
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_FALSE(IsAbsolutePath("x/y"));
  EXPECT_FALSE(IsAbsolutePath(""));
}

}  // namespace
}  // namespace cme
