// The bindings file on Windows: in the roaming application data folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "app/key_bindings.h"

namespace cme {
namespace {

TEST(Win32KeyBindings, BindingsFileIsInTheRoamingApplicationDataFolder) {
  const char* before = getenv("APPDATA");
  const std::string kept = before ? before : "";
  _putenv_s("APPDATA", "C:\\Users\\u\\AppData\\Roaming\\");
  EXPECT_EQ(KeyBindingsFileName(), "C:\\Users\\u\\AppData\\Roaming\\cubemap-editor\\bindings");
  _putenv_s("APPDATA", "");
  EXPECT_EQ(KeyBindingsFileName(), "") << "no folder: no file";
  _putenv_s("APPDATA", kept.c_str());
}

}  // namespace
}  // namespace cme
