/*
 * Builds a drive folder and an output folder in one temporary directory and writes test files into
 * the drive.
 */
#include "support/drive_folders.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace fs = std::filesystem;

DriveFolders::DriveFolders() : temp_(std::make_unique<TempDir>()) {
  drive_ = temp_->MakeDir("drive");
  out_ = temp_->MakeDir("out");
}

fs::path DriveFolders::InDrive(const std::string& relative) const {
  // Joining an absolute path would discard drive_; ADD_FAILURE lets the test continue, so the
  // fallback stays inside.
  if (fs::path(relative).is_absolute()) {
    ADD_FAILURE() << "not a path relative to the drive: " << relative;
    return drive_ / "not-relative";
  }
  return drive_ / relative;
}

fs::path DriveFolders::AddFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  const fs::path path = InDrive(relative);
  WriteFileBytes(path, bytes);
  return path;
}

}  // namespace testing_support
