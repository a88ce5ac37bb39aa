#pragma once
// The host side of drive C:: the root directory held open for the whole run, every path below
// it resolved from that descriptor one component at a time, and what DOS sees of one entry
// (kind, attributes, 32-bit size and packed time). Entries that must stay invisible (a symlink
// leading outside the drive or nowhere, anything that is neither a regular file nor a
// directory) are not shown at all.
//
// Paths are never handed to the kernel whole: a name checked a moment ago may be a link by the
// time it is opened again. Each step is an openat() with O_NOFOLLOW from the directory the walk
// stands in, so a directory swapped for a link to the outside is refused rather than followed.
// Links are still followed when they end inside the drive, as a user who made one expects, but
// the drive reads the link and walks its target itself, step by step, within the root.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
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

// A file descriptor that is closed when the last holder lets it go.
class HostFd {
 public:
  explicit HostFd(int fd) : fd_(fd) {}
  ~HostFd();
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};
using SharedFd = std::shared_ptr<const HostFd>;

struct HostTreeRoot;

// One directory of the drive as a walk reached it: a descriptor for every directory from the
// root down (so that the walk can step back without a path), and their real host names.
class HostDirectory {
 public:
  HostDirectory() = default;

  // The directory's own names, without "." and "..": 0, or the errno of the failure (EACCES
  // for one that may not be read).
  int ReadNames(std::vector<std::string>& names) const;
  // The entry named host_name in this directory as DOS sees it, or nothing when it is not
  // shown. A link is followed to what it leads to, but only within the root.
  std::optional<DriveEntry> Inspect(std::string_view host_name) const;
  // Why the entry named host_name is not listed here, in a few words for a message ("is a
  // link that leads outside drive C: or nowhere", "is a FIFO", ...).
  std::string WhyNotListed(std::string_view host_name) const;
  // The directory itself as an entry with no name (for the time of "." and "..").
  std::optional<DriveEntry> InspectSelf() const;
  // The subdirectory named host_name (a link to one inside the root included): 0 or an errno.
  int Enter(std::string_view host_name, HostDirectory& out) const;
  // Opens the regular file named host_name for reading, never for writing: 0 with *fd set,
  // or an errno (ENOENT also for a file that is gone, is no regular file, or lies outside).
  int OpenFile(std::string_view host_name, int& fd) const;

  // The real host path of the directory, for messages and tests.
  std::string HostPath() const;

 private:
  friend class HostTree;
  friend class HostWalk;
  std::shared_ptr<const HostTreeRoot> tree_;
  std::vector<SharedFd> fds_;        // fds_[0] is the root
  std::vector<std::string> names_;   // one real host name per directory below the root
};

// The host directory that is drive C:, open for the whole run.
class HostTree {
 public:
  // Opens the canonical host path of a directory; throws std::runtime_error with the cause
  // when it cannot be opened.
  explicit HostTree(const std::string& canonical_root);
  const std::string& Root() const;
  // The root itself.
  HostDirectory RootDirectory() const;
  // The directory reached from the root through the given host names: 0 or an errno.
  int Open(const std::vector<std::string>& host_names, HostDirectory& out) const;

 private:
  std::shared_ptr<const HostTreeRoot> tree_;
};

}  // namespace platform
