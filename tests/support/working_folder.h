#pragma once
// Runs each test inside a fresh empty working folder, so that files the
// code under test reads and writes by relative name stay apart; the old
// working folder comes back and the test's folder is removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace cme::test {

class WorkingFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // A new folder of a random name; creating it fails when the name is
    // taken, so no other test's folder is ever reused.
    std::random_device seed;
    std::mt19937_64 names(seed());
    const auto base = std::filesystem::temp_directory_path();
    folder_.clear();  // a test may tear down and set up again
    for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
      const auto candidate = base / ("cme-test-" + std::to_string(names() % 1000000000000u));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) folder_ = candidate;
    }
    ASSERT_FALSE(folder_.empty());
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

}  // namespace cme::test
