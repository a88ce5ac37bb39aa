#pragma once
// The folders of a whole-program run in a test: a drive folder that the run is given as drive
// C:, and an output folder it writes its shots, dumps, recordings and trace into, both in a
// fresh temporary directory.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/machine_fixture.h"

namespace testing_support {

class DriveFolders {
 public:
  DriveFolders();

  const std::filesystem::path& Drive() const { return drive_; }

  // A file of the drive with these bytes, its folders made (writable; the tests that need it
  // read-only make it so).
  std::filesystem::path AddFile(const std::string& relative, const std::vector<uint8_t>& bytes) const;

 protected:
  // A path inside the drive folder; an absolute one, which would reach outside the test's
  // folder, is a failure of the test.
  std::filesystem::path InDrive(const std::string& relative) const;

 private:
  std::unique_ptr<TempDir> temp_;

 protected:
  std::filesystem::path drive_;
  std::filesystem::path out_;
};

}  // namespace testing_support
