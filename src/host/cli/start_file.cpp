/*
 * Decides whether a start path is a file by looking first at the path itself and then at what a
 * link leads to, and finds its DOS path by mounting the drive in a short-lived machine.
 */
#include "host/cli/start_file.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/machine.h"

namespace host {

bool NamesAFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(path, ec);
  if (ec || !fs::exists(own)) return false;
  const fs::file_status target = fs::status(path, ec);
  if (ec == std::errc::too_many_symbolic_link_levels) return false;
  // A dangling link or unreachable target still counts as a file.
  return ec || !fs::is_directory(target);
}

bool FindDriveEntry(const platform::MachineConfig& config, std::string& dos_path, std::string* error) {
  platform::MachineConfig mount = config;
  mount.trace_path.clear();  // a look at the drive, not a run: it leaves no trace
  try {
    platform::Machine machine(mount, nullptr);
    dos_path = machine.StartEntryPath();
    return true;
  } catch (const std::exception& failure) {
    if (error != nullptr) *error = failure.what();
    return false;
  }
}

}  // namespace host
