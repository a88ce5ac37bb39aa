#include "platform/dos/host_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "platform/dos.h"
#include "platform/output_file.h"

namespace platform {

struct HostTreeRoot {
  SharedFd fd;
  std::string path;                // canonical
  std::vector<std::string> parts;  // its components from "/" down
};

namespace {

constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 1980 + 127;
constexpr uint32_t kMaxDosSize = 0xFFFFFFFFu;
// As many links as the kernel follows in one path before it calls it a loop.
constexpr int kMaxLinks = 40;

uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<uint32_t>(((year - kFirstDosYear) << 9) | (month << 5) | day);
  const auto time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The target of the link that link_fd (opened with O_PATH | O_NOFOLLOW) is: 0 or an errno.
int ReadLinkTarget(int link_fd, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(link_fd, "", buffer.data(), buffer.size());
    if (got < 0) return errno;
    if (static_cast<size_t>(got) < buffer.size()) {
      buffer.resize(static_cast<size_t>(got));
      target = std::move(buffer);
      return 0;
    }
    if (buffer.size() >= PATH_MAX) return ENAMETOOLONG;
    buffer.resize(buffer.size() * 2);
  }
}

// No entry carries the read-only attribute: the drive is a write-protected disk as a whole, so
// what the host lets nobody write (a CD-ROM, an unpacked archive) opens as any other file.
std::optional<DriveEntry> Describe(std::string_view host_name, const struct stat& st) {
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
  if (!host_name.empty() && host_name[0] == '.') entry.attr |= AttrHidden;
  entry.time = DosDateTimeOf(st.st_mtime);
  return entry;
}

}  // namespace

// Where a walk ended: the directory that holds the entry, the entry's real name there ("" when
// the walk ended on the root) and a descriptor of the entry itself.
struct WalkEnd {
  HostDirectory parent;
  std::string name;
  SharedFd self;
  struct stat st {};
};

// Walks host names from a directory of the drive, one openat() with O_NOFOLLOW a step. A link
// met on the way is read and its target put in front of the names still to walk: a relative
// one from the directory the link lies in, an absolute one from "/". While a target climbs
// above the root the walk follows it by name only, over the root's own canonical path (which
// holds no links), and it comes back in only by that path; any other way out ends the walk
// with EXDEV, so nothing outside the root is ever opened.
class HostWalk {
 public:
  explicit HostWalk(HostDirectory from) : at_(std::move(from)) {}

  int Run(std::deque<std::string> pending, WalkEnd& end) {
    while (!pending.empty()) {
      const std::string name = std::move(pending.front());
      pending.pop_front();
      if (name.empty() || name == ".") continue;
      if (above_) {
        if (const int error = StepAbove(name)) return error;
        continue;
      }
      if (name == "..") {
        StepUp();
        continue;
      }
      const int fd = ::openat(at_.fds_.back()->get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return errno;
      auto held = std::make_shared<const HostFd>(fd);
      struct stat st {};
      if (::fstat(fd, &st) != 0) return errno;
      if (S_ISLNK(st.st_mode)) {
        if (const int error = FollowLink(fd, pending)) return error;
        continue;
      }
      if (!S_ISDIR(st.st_mode)) {
        if (!pending.empty()) return ENOTDIR;
        end = WalkEnd{at_, name, std::move(held), st};
        return 0;
      }
      at_.fds_.push_back(std::move(held));
      at_.names_.push_back(name);
    }
    if (above_) return EXDEV;
    return EndOnDirectory(end);
  }

 private:
  const std::vector<std::string>& RootParts() const { return at_.tree_->parts; }

  void StepUp() {
    if (!at_.names_.empty()) {
      at_.fds_.pop_back();
      at_.names_.pop_back();
      return;
    }
    if (RootParts().empty()) return;  // "/" is its own parent
    above_ = RootParts();
    above_->pop_back();
  }

  int StepAbove(const std::string& name) {
    if (name == "..") {
      if (!above_->empty()) above_->pop_back();
      return 0;
    }
    above_->push_back(name);
    return ComeBackIfAtRoot();
  }

  int ComeBackIfAtRoot() {
    const std::vector<std::string>& root = RootParts();
    if (*above_ == root) {
      at_.fds_.resize(1);
      at_.names_.clear();
      above_.reset();
      return 0;
    }
    const bool on_the_way = above_->size() < root.size() && std::equal(above_->begin(), above_->end(), root.begin());
    return on_the_way ? 0 : EXDEV;
  }

  int FollowLink(int link_fd, std::deque<std::string>& pending) {
    if (++links_ > kMaxLinks) return ELOOP;
    std::string target;
    if (const int error = ReadLinkTarget(link_fd, target)) return error;
    if (target.empty()) return ENOENT;
    const std::vector<std::string> parts = SplitHostPath(target);
    pending.insert(pending.begin(), parts.begin(), parts.end());
    if (target[0] != '/') return 0;
    above_.emplace();
    return ComeBackIfAtRoot();
  }

  int EndOnDirectory(WalkEnd& end) {
    end.self = at_.fds_.back();
    if (::fstat(end.self->get(), &end.st) != 0) return errno;
    if (!at_.names_.empty()) {
      end.name = at_.names_.back();
      at_.fds_.pop_back();
      at_.names_.pop_back();
    }
    end.parent = at_;
    return 0;
  }

  HostDirectory at_;
  // Set while the walk stands above the root: the components of where it stands, from "/".
  std::optional<std::vector<std::string>> above_;
  int links_ = 0;
};

HostFd::~HostFd() {
  if (fd_ >= 0) ::close(fd_);
}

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

int HostDirectory::ReadNames(std::vector<std::string>& names) const {
  names.clear();
  const int fd = ::openat(fds_.back()->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(stream);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return errno;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

std::optional<DriveEntry> HostDirectory::Inspect(std::string_view host_name) const {
  const std::string name(host_name);
  struct stat st {};
  if (::fstatat(fds_.back()->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISLNK(st.st_mode)) return Describe(host_name, st);
  // A link is followed only when it ends inside the drive; one that leads out (or nowhere)
  // counts as missing, so no DOS path reaches outside the root.
  WalkEnd end;
  if (HostWalk(*this).Run({name}, end) != 0) return std::nullopt;
  return Describe(host_name, end.st);
}

std::string HostDirectory::WhyNotListed(std::string_view host_name) const {
  const std::string name(host_name);
  struct stat st {};
  if (::fstatat(fds_.back()->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::string("cannot be looked at: ") + std::strerror(errno);
  }
  if (S_ISLNK(st.st_mode)) return "is a link that leads outside drive C: or nowhere";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "is a socket, not a file";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  return "has no DOS name in its directory";
}

std::optional<DriveEntry> HostDirectory::InspectSelf() const {
  struct stat st {};
  if (::fstat(fds_.back()->get(), &st) != 0) return std::nullopt;
  return Describe("", st);
}

int HostDirectory::Enter(std::string_view host_name, HostDirectory& out) const {
  WalkEnd end;
  if (const int error = HostWalk(*this).Run({std::string(host_name)}, end)) return error;
  if (!S_ISDIR(end.st.st_mode)) return ENOTDIR;
  out = std::move(end.parent);
  if (!end.name.empty()) {
    out.fds_.push_back(std::move(end.self));
    out.names_.push_back(std::move(end.name));
  }
  return 0;
}

int HostDirectory::OpenFile(std::string_view host_name, int& fd) const {
  WalkEnd end;
  if (const int error = HostWalk(*this).Run({std::string(host_name)}, end)) return error;
  if (S_ISDIR(end.st.st_mode)) return EISDIR;
  if (!S_ISREG(end.st.st_mode)) return ENOENT;
  // Always read-only on the host: retroview never writes, truncates or creates a file. The
  // walk checked the entry a moment ago; O_NOFOLLOW and the type test below keep a link or a
  // pipe swapped in since then from being opened.
  const int opened = ::openat(end.parent.fds_.back()->get(), end.name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return errno;
  struct stat st {};
  if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(opened);
    return ENOENT;
  }
  // No output of the run may be this file, under any name.
  const std::string dir = end.parent.HostPath();
  NoteInputFile(opened, (dir == "/" ? std::string() : dir) + "/" + end.name);
  fd = opened;
  return 0;
}

std::string HostDirectory::HostPath() const {
  std::string path = tree_->path == "/" ? std::string() : tree_->path;
  for (const std::string& name : names_) path += "/" + name;
  return path.empty() ? std::string("/") : path;
}

HostTree::HostTree(const std::string& canonical_root) {
  const int fd = ::open(canonical_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw std::runtime_error("drive C: cannot be mounted: " + canonical_root +
                             (error == ENOTDIR ? std::string(" is not a directory") : ": " + std::string(std::strerror(error))));
  }
  auto root = std::make_shared<HostTreeRoot>();
  root->fd = std::make_shared<const HostFd>(fd);
  root->path = canonical_root;
  root->parts = SplitHostPath(canonical_root);
  tree_ = std::move(root);
}

const std::string& HostTree::Root() const { return tree_->path; }

HostDirectory HostTree::RootDirectory() const {
  HostDirectory root;
  root.tree_ = tree_;
  root.fds_.push_back(tree_->fd);
  return root;
}

int HostTree::Open(const std::vector<std::string>& host_names, HostDirectory& out) const {
  HostDirectory at = RootDirectory();
  for (const std::string& name : host_names) {
    HostDirectory next;
    if (const int error = at.Enter(name, next)) return error;
    at = std::move(next);
  }
  out = std::move(at);
  return 0;
}

}  // namespace platform
