#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Diagnostics.h"

namespace korvale::testing {

// An empty folder of its own for the running test (named after the process
// and the test, so parallel runs never share one).
inline std::filesystem::path freshTestFolder(const std::string& what) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  auto folder = std::filesystem::temp_directory_path() /
                ("korvale-" + what + "-" + std::to_string(::getpid()) + "-" + test->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A test with a settings file in a fresh folder, removed afterwards.
class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = freshTestFolder("store");
    file = folder / "settings.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder, file;
  RecordingDiagnostics diagnostics;
};

}  // namespace korvale::testing
