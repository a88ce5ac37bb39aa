#pragma once
// What DOS sees of one host directory entry: kind, attributes, 32-bit size and packed time.
// Entries that must stay invisible (a symlink leading outside the drive or nowhere, anything
// that is neither a regular file nor a directory) are not shown at all.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DriveEntry {
  std::string host_name;
  std::string dos_name;
  uint8_t attr = 0;
  uint32_t size = 0;
  uint32_t time = 0;  // packed DOS time in the low word, packed date in the high word

  bool IsDirectory() const;
};

// Packs a calendar time, clamped to what the fields can hold: before 1980 gives 1 January 1980
// 00:00:00, after 2107 gives 31 December 2107 23:59:58. Seconds are kept in steps of two.
uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second);
// The packed DOS time of a host modification time, in local time.
uint32_t DosDateTimeOf(std::time_t mtime);

// Whether a canonical host path is the root or lies below it.
bool IsInsideRoot(const std::string& root, const std::string& canonical);

// The canonical form of an existing host path, or "" when it cannot be had.
std::string CanonicalHostPath(const std::string& path);

// The names in a host directory, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ReadHostNames(const std::string& directory);

// The entry at host path full (named host_name in its directory) as DOS sees it, or nothing
// when it is not shown. root is the canonical host root of the drive.
std::optional<DriveEntry> InspectHostEntry(const std::string& root, const std::string& full,
                                           std::string_view host_name);

}  // namespace platform
