/*
 * Checks which path KeyBindingsFileName builds from XDG_CONFIG_HOME and HOME. The environment
 * belongs to the whole process, so the fixture saves both variables when it is constructed, before
 * the test body changes them, and restores them in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/key_bindings.h"

namespace cme {
namespace {

// Sets an environment variable for one test and puts it back after.
class Environment : public ::testing::Test {
 protected:
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", config);
    Restore("HOME", home);
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    // An empty optional means the variable was not set at all, which is kept apart from one set to
    // an empty string.
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  static std::optional<std::string> Saved(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::optional<std::string> config = Saved("XDG_CONFIG_HOME");
  std::optional<std::string> home = Saved("HOME");
};

TEST_F(Environment, BindingsFileIsInTheConfigurationFolder) {
  // A relative or empty XDG_CONFIG_HOME counts as not set and falls back to .config under HOME;
  // the slash ending /home/u/ is not doubled.
  const struct {
    const char* config;  // nullptr: not set
    const char* home;
    const char* file;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/cubemap-editor/bindings"},
      {nullptr, "/home/u", "/home/u/.config/cubemap-editor/bindings"},
      {"relative/cfg", "/home/u/", "/home/u/.config/cubemap-editor/bindings"},
      {"", "/home/u", "/home/u/.config/cubemap-editor/bindings"},
  };
  for (const auto& c : cases) {
    if (c.config) {
      ::setenv("XDG_CONFIG_HOME", c.config, 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(KeyBindingsFileName(), c.file) << (c.config ? c.config : "(unset)");
  }
}

}  // namespace
}  // namespace cme
