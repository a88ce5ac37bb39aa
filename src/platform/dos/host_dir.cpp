#include "platform/dos/host_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/dos.h"

namespace platform {

namespace {

constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 1980 + 127;
constexpr uint32_t kMaxDosSize = 0xFFFFFFFFu;

uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<uint32_t>(((year - kFirstDosYear) << 9) | (month << 5) | day);
  const auto time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

// Read-only follows the owner-write bit as well as what the user may do: a process running
// as root may write anything, yet a file its owner marked unwritable must still show as such.
bool IsReadOnly(const std::string& full, const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0 || ::access(full.c_str(), W_OK) != 0;
}

}  // namespace

bool DriveEntry::IsDirectory() const { return (attr & AttrDirectory) != 0; }

uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < kFirstDosYear) return Pack(kFirstDosYear, 1, 1, 0, 0, 0);
  if (year > kLastDosYear) return Pack(kLastDosYear, 12, 31, 23, 59, 58);
  return Pack(year, month, day, hour, minute, second);
}

uint32_t DosDateTimeOf(std::time_t mtime) {
  std::tm local{};
  if (::localtime_r(&mtime, &local) == nullptr) return PackDosDateTime(kFirstDosYear, 1, 1, 0, 0, 0);
  // A leap second (tm_sec 60) is taken as 59, the last the two-second field can hold.
  return PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         std::min(local.tm_sec, 59));
}

bool IsInsideRoot(const std::string& root, const std::string& canonical) {
  if (canonical == root) return true;
  if (root == "/") return !canonical.empty() && canonical[0] == '/';
  return canonical.size() > root.size() && canonical.compare(0, root.size(), root) == 0 &&
         canonical[root.size()] == '/';
}

std::string CanonicalHostPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

std::vector<std::string> ReadHostNames(const std::string& directory) {
  std::vector<std::string> names;
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, CloseDir> dir(::opendir(directory.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::optional<DriveEntry> InspectHostEntry(const std::string& root, const std::string& full,
                                           std::string_view host_name) {
  struct stat st {};
  if (::lstat(full.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    // A link is followed only when it ends inside the drive; one that leads out (or nowhere)
    // counts as missing, so no DOS path reaches outside the root.
    const std::string target = CanonicalHostPath(full);
    if (target.empty() || !IsInsideRoot(root, target)) return std::nullopt;
    if (::stat(full.c_str(), &st) != 0) return std::nullopt;
  }
  // Devices, pipes and sockets have no DOS meaning, and opening a pipe could block the
  // program for ever: they are not shown.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;

  DriveEntry entry;
  entry.host_name = std::string(host_name);
  if (S_ISDIR(st.st_mode)) {
    entry.attr = AttrDirectory;
  } else {
    entry.attr = AttrArchive;
    entry.size = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), kMaxDosSize));
  }
  if (IsReadOnly(full, st)) entry.attr |= AttrReadOnly;
  if (!host_name.empty() && host_name[0] == '.') entry.attr |= AttrHidden;
  entry.time = DosDateTimeOf(st.st_mtime);
  return entry;
}

}  // namespace platform
