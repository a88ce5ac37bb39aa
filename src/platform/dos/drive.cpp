/*
 * Serves DOS file, search and directory calls from a host directory tree shown as drive C:. Parse
 * splits a path into components, WalkDirectories follows them from the root or from current_, and
 * List gives the entries of a directory the DOS names by which Lookup finds the next step. Open
 * files live in the slots of files_, addressed by handle, while searches_ holds the matches of
 * unfinished searches under the id in the caller's record. The constructor mounts the start
 * directory before it looks for the start file there, and throws if either fails. Writes and
 * creates are refused.
 */
#include "platform/dos/drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint8_t kAccessCodeMask = 0x07;  // the sharing and inheritance bits above are ignored
constexpr uint8_t kDriveC = 3;              // in the numbering where 0 is the current drive
// DOS keeps a search's state in the program's transfer area and never hears when a search is
// given up; here it lives in the drive, so only the newest ones are kept.
constexpr size_t kMaxLiveSearches = 128;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Maps a host errno to the DOS code a program expects. Whatever is not named here, such as EACCES
// or EIO, becomes access denied.
uint16_t DosErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EXDEV:  // the walk was led outside the root
      return DosFileNotFound;
    case EMFILE:
    case ENFILE:
      return DosTooManyOpenFiles;
    default:
      return DosAccessDenied;
  }
}

// A directory that cannot be read is refused as DOS refuses what it may not touch; one that
// went away or was swapped for something else is a path no longer there.
uint16_t ListErrorOf(int error) {
  return error == EACCES || error == EPERM ? uint16_t{DosAccessDenied} : uint16_t{DosPathNotFound};
}

// An empty root in the configuration means the host's working directory. Throws when the path
// cannot be resolved, so that no drive is built without a root.
std::string CanonicalRoot(const MachineConfig& config) {
  const std::string root_arg = config.root.empty() ? std::string(".") : config.root;
  const std::string root = CanonicalHostPath(root_arg);
  if (root.empty()) {
    throw std::runtime_error("drive C: cannot be mounted: " + root_arg + ": " + std::strerror(errno));
  }
  return root;
}

// Empty parts are dropped, so a leading or doubled slash does no harm: "/GAMES//X" gives "GAMES"
// and "X". When no slash is left, find gives npos, which min turns into the end of the string, and
// the next start then ends the loop.
std::vector<std::string> SplitHostPath(std::string_view relative) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = std::min(relative.find('/', start), relative.size());
    if (slash > start) parts.emplace_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// No parts give an empty string, which is how the drive's root appears both as a key of aliases_
// and after the "C:\" of CurrentDir.
std::string Join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Opening or searching on a drive that is not there fails as a path that is not found; only
// a change of directory reports the invalid drive itself.
uint16_t OpenError(uint16_t parse_error) {
  return parse_error == DosInvalidDrive ? uint16_t{DosPathNotFound} : parse_error;
}

bool IsDotComponent(std::string_view component) { return component == "." || component == ".."; }

bool Listed(const DriveEntry& entry, uint8_t attr_mask) {
  // Normal files always match; hidden, system and directory entries only when asked for.
  constexpr uint8_t kSpecial = AttrHidden | AttrSystem | AttrDirectory;
  // Any special bit of the entry that the mask lacks hides it. A hidden directory (0x12) under the
  // mask 0x10 leaves 0x02 and is not listed; a plain file with the archive bit (0x20) leaves 0
  // under every mask.
  return (entry.attr & kSpecial & ~attr_mask) == 0;
}

void Fill(SearchRec& rec, const DriveEntry& entry) {
  rec.attr = entry.attr;
  rec.time = entry.time;
  rec.size = entry.size;
  rec.name = entry.dos_name;
}

}  // namespace

DosDrive::DosDrive(Machine& machine) : machine_(machine), tree_(CanonicalRoot(machine.Config())) {
  const MachineConfig& config = machine_.Config();
  const std::string start_arg = config.start_dir.empty() ? tree_.Root() : config.start_dir;
  const std::string start = CanonicalHostPath(start_arg);
  if (start.empty()) {
    throw std::runtime_error("start directory " + start_arg + ": " + std::strerror(errno));
  }
  // Both paths have been through CanonicalHostPath by now, and MountStartDirectory relies on this
  // check when it cuts the root off the front of start.
  if (!IsInsideRoot(tree_.Root(), start)) {
    throw std::runtime_error("start directory " + start_arg + " does not lie inside the drive root " +
                             tree_.Root());
  }
  // Must come before FindStartEntry, which looks for the file in current_.
  MountStartDirectory(start);
  if (!config.start_file.empty()) FindStartEntry(config.start_file);
}

// A slot owns its descriptor, and a negative fd marks a free slot.
DosDrive::~DosDrive() {
  for (OpenFile& file : files_) {
    if (file.fd >= 0) ::close(file.fd);
  }
}

// Turns the host path of the start directory into current_, one level at a time, because the DOS
// name of each level comes out of the listing of the directory above it. If start is the root
// itself there is nothing to walk and current_ stays at the root.
void DosDrive::MountStartDirectory(const std::string& start) {
  const std::string& root = tree_.Root();
  // A root of "/" is cut as one character, any other by its full length: "/srv/dos/GAMES" under
  // "/srv/dos" leaves "/GAMES", whose leading slash SplitHostPath passes over.
  const std::string_view relative = std::string_view(start).substr(root == "/" ? 1 : root.size());
  HostDirectory at = tree_.RootDirectory();
  for (const std::string& host_name : SplitHostPath(relative)) {
    std::vector<DriveEntry> entries;
    const uint16_t error = List(at, current_, entries);
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const DriveEntry& entry) {
      return entry.host_name == host_name && entry.IsDirectory();
    });
    HostDirectory next;
    if (error != DosOk || found == entries.end() || at.Enter(host_name, next) != 0) {
      throw std::runtime_error("start directory " + start + " cannot be reached from drive C:");
    }
    at = std::move(next);
    // current_ grows with the walk, so that the next List files its short names under the
    // directory it really reads. The host and DOS names are pushed together and must stay the same
    // length, as WalkDirectories pops them in pairs.
    current_.host.push_back(found->host_name);
    current_.dos.push_back(found->dos_name);
  }
}

// Finds the start file by its exact host name and records its DOS name and full DOS path. A file
// the listing leaves out could not be opened by the program either, so it is refused here with the
// reason.
void DosDrive::FindStartEntry(const std::string& host_name) {
  HostDirectory at;
  std::vector<DriveEntry> entries;
  if (tree_.Open(current_.host, at) != 0 || List(at, current_, entries) != DosOk) {
    throw std::runtime_error("the directory of " + HostCurrentDir() + "/" + host_name + " cannot be read");
  }
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const DriveEntry& entry) { return entry.host_name == host_name; });
  if (found == entries.end() || found->IsDirectory()) {
    throw std::runtime_error("'" + at.HostPath() + "/" + host_name + "' " + at.WhyNotListed(host_name) +
                             ", so it cannot be shown");
  }
  start_entry_ = found->dos_name;
  std::string directory;
  CurrentDir(0, directory);
  // Only the root's path already ends in a separator: "C:\" and "A.TXT" join directly, while
  // "C:\GAMES" needs one added to give "C:\GAMES\A.TXT".
  start_entry_path_ = directory + (directory.back() == '\\' ? "" : "\\") + start_entry_;
}

std::string DosDrive::HostCurrentDir() const {
  const std::string& root = tree_.Root();
  // A root of "/" counts as empty here, or the parts added below would start with a doubled slash.
  std::string path = root == "/" ? std::string() : root;
  for (const std::string& part : current_.host) path += "/" + part;
  return path.empty() ? std::string("/") : path;
}

size_t DosDrive::OpenFileCount() const {
  return static_cast<size_t>(
      std::count_if(files_.begin(), files_.end(), [](const OpenFile& file) { return file.fd >= 0; }));
}

std::vector<std::string> DosDrive::OpenFileHostPaths() const {
  std::vector<std::string> paths;
  for (const OpenFile& file : files_) {
    if (file.fd >= 0) paths.push_back(file.host_path);
  }
  return paths;
}

// Splits a DOS path without looking at the disk. "C:\DIR\\X" is absolute with the components DIR
// and X; "C:X" is relative to current_. The components keep their case and may be "." or "..",
// which are left to the callers.
uint16_t DosDrive::Parse(std::string_view path, ParsedPath& out) {
  // A DOS path ends at its first NUL, and only its first 79 characters count.
  path = path.substr(0, path.find('\0'));
  path = path.substr(0, kMaxPathLength);
  if (path.size() >= 2 && path[1] == ':') {
    // A lower-case drive letter is accepted. Something that is no letter, as in "1:X", is a bad
    // path rather than a missing drive.
    const char drive = UpperAscii(path.substr(0, 1))[0];
    if (drive < 'A' || drive > 'Z') return DosPathNotFound;
    if (drive != 'C') return DosInvalidDrive;
    path.remove_prefix(2);
  }
  out.absolute = !path.empty() && IsSeparator(path[0]);
  out.components.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Doubled and trailing separators are passed over rather than refused.
    if (end > start) out.components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return DosOk;
}

// Reads the directory afresh on each call and gives its entries their DOS names. dir must name the
// same directory as at, because its host path is the key under which the short names are kept.
uint16_t DosDrive::List(const HostDirectory& at, const DirPath& dir, std::vector<DriveEntry>& out) {
  out.clear();
  std::vector<std::string> names;
  if (const int error = at.ReadNames(names)) return ListErrorOf(error);
  std::vector<DriveEntry> entries;
  std::vector<std::string> visible;
  for (const std::string& name : names) {
    // A name that Inspect gives no entry for is left out before short names are assigned, so it
    // takes no part in the assignment.
    if (auto entry = at.Inspect(name)) {
      visible.push_back(name);
      entries.push_back(std::move(*entry));
    }
  }
  ShortNameMap& known = aliases_[Join(dir.host, '/')];
  // The names given at the last listing go in with the present ones, and the result replaces them
  // for the next listing.
  known = AssignShortNames(visible, known);
  out.reserve(entries.size());
  for (DriveEntry& entry : entries) {
    const auto found = known.find(entry.host_name);
    // An entry that was given no short name cannot be reached from DOS and is dropped from the
    // listing.
    if (found == known.end()) continue;
    entry.dos_name = found->second;
    out.push_back(std::move(entry));
  }
  // The order of the host's directory is arbitrary; sorting by DOS name gives searches a
  // repeatable one.
  std::sort(out.begin(), out.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.dos_name < b.dos_name; });
  return DosOk;
}

// Compares names exactly, so dos_name must have been through NormalizeDosComponent. A directory
// that cannot be listed looks the same to the caller as one without the name.
std::optional<DriveEntry> DosDrive::Lookup(const HostDirectory& at, const DirPath& dir, const std::string& dos_name) {
  std::vector<DriveEntry> entries;
  if (List(at, dir, entries) != DosOk) return std::nullopt;
  for (DriveEntry& entry : entries) {
    if (entry.dos_name == dos_name) return std::move(entry);
  }
  return std::nullopt;
}

// Follows the first count components and leaves the directory reached in dir (its names) and at
// (its open descriptor). Callers pass one less than the number of components when the last one
// names a file or pattern. After an error, dir and at may stand partway and must not be used.
uint16_t DosDrive::WalkDirectories(const ParsedPath& path, size_t count, DirPath& dir, HostDirectory& at) {
  dir = path.absolute ? DirPath{} : current_;
  // The walk goes on from the descriptor of the directory it stands in; only a step back up
  // opens again from the root, so that ".." leaves the DOS directory named, not the host one a
  // link led to.
  if (tree_.Open(dir.host, at) != 0) return DosPathNotFound;
  for (size_t i = 0; i < count; ++i) {
    const std::string& component = path.components[i];
    if (component == ".") continue;
    if (component == "..") {
      // ".." at the root stays at the root.
      if (!dir.host.empty()) {
        // From C:\A, the path "..\B" pops A, opens the root again and then enters B.
        dir.host.pop_back();
        dir.dos.pop_back();
        if (tree_.Open(dir.host, at) != 0) return DosPathNotFound;
      }
      continue;
    }
    std::string name;
    if (!NormalizeDosComponent(component, false, name)) return DosPathNotFound;
    const auto entry = Lookup(at, dir, name);
    if (!entry || !entry->IsDirectory()) return DosPathNotFound;
    HostDirectory next;
    if (at.Enter(entry->host_name, next) != 0) return DosPathNotFound;
    at = std::move(next);
    dir.host.push_back(entry->host_name);
    dir.dos.push_back(entry->dos_name);
  }
  return DosOk;
}

// Gives null for a handle outside the table and for a free slot, so a handle used after its close
// is refused until the slot is taken again.
DosDrive::OpenFile* DosDrive::FileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kFirstFileHandle + kMaxOpenFiles) return nullptr;
  OpenFile& file = files_[handle - kFirstFileHandle];
  return file.fd >= 0 ? &file : nullptr;
}

// Every attempt is reported with its result, but the host hears of a file only when it was opened.
// The path goes out as the program gave it, not resolved.
uint16_t DosDrive::Open(std::string_view path, uint8_t access, uint16_t& handle) {
  const uint16_t result = OpenFileEntry(path, access, handle);
  machine_.Emit("open", {{"path", path}, {"result", result}});
  if (result == DosOk && machine_.host() != nullptr) machine_.host()->FileOpened(path);
  return result;
}

uint16_t DosDrive::OpenFileEntry(std::string_view path, uint8_t access, uint16_t& handle) {
  // An access byte of 0x42 becomes 2, read and write, and passes; 0x03 is no access mode and is
  // refused.
  const uint8_t access_code = access & kAccessCodeMask;
  if (access_code > AccessReadWrite) return DosInvalidAccess;
  // The slot is looked for before the path, so with a full table even a missing file reports too
  // many open files.
  const auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.fd < 0; });
  if (slot == files_.end()) return DosTooManyOpenFiles;

  ParsedPath parsed;
  if (const uint16_t error = Parse(path, parsed)) return OpenError(error);
  // "\" names the root, a directory, and is denied; an empty path or a bare "C:" names nothing.
  if (parsed.components.empty()) return parsed.absolute ? DosAccessDenied : DosPathNotFound;
  DirPath dir;
  HostDirectory at;
  if (const uint16_t error = WalkDirectories(parsed, parsed.components.size() - 1, dir, at)) return error;
  const std::string& last = parsed.components.back();
  if (IsDotComponent(last)) return DosAccessDenied;
  std::string name;
  if (!NormalizeDosComponent(last, false, name)) return DosPathNotFound;
  const auto entry = Lookup(at, dir, name);
  if (!entry) return DosFileNotFound;
  if (entry->IsDirectory()) return DosAccessDenied;

  // Any access mode opens the file, the host file always for reading: a write through the
  // handle is what the write-protected disk refuses, not the open. A host file that may not be
  // read at all fails here with access denied.
  int fd = -1;
  if (const int error = at.OpenFile(entry->host_name, fd)) return DosErrorOf(error);
  // Storing the descriptor is what takes the slot. It happens after the last check that can fail,
  // so a refused open leaves the table and the caller's handle as they were.
  slot->fd = fd;
  slot->path = std::string(path);
  const std::string directory = at.HostPath();
  slot->host_path = directory + (directory == "/" ? "" : "/") + entry->host_name;
  handle = static_cast<uint16_t>(kFirstFileHandle + (slot - files_.begin()));
  return DosOk;
}

uint16_t DosDrive::Close(uint16_t handle) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) {
    machine_.Emit("close", {{"path", ""}, {"result", DosInvalidHandle}});
    return DosInvalidHandle;
  }
  // A file opened for reading loses nothing when its close fails: the handle goes either way.
  ::close(file->fd);
  // Both reports take the path from the slot, so they have to come before the slot is cleared.
  machine_.Emit("close", {{"path", file->path}, {"result", DosOk}});
  if (machine_.host() != nullptr) machine_.host()->FileClosed(file->path);
  *file = OpenFile{};
  return DosOk;
}

namespace {

// Serves both as the size of the buffer and as the limit from which a read goes straight to the
// caller's memory.
constexpr uint32_t kReadAheadBytes = 16 * 1024;

}  // namespace

// Reads until count bytes are there, the file ends or an error comes; the end of the file is
// success with a smaller got. pread takes its place from file.position, so the descriptor's own
// offset plays no part, and position moves on with each piece.
bool DosDrive::ReadDirect(OpenFile& file, uint8_t* out, uint32_t count, uint32_t& got, int& error) {
  got = 0;
  while (got < count) {
    const ssize_t n = ::pread(file.fd, out + got, count - got, static_cast<off_t>(file.position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
    file.position += static_cast<uint64_t>(n);
  }
  return true;
}

// Small reads are served from a 16 KiB buffer, so a program that reads a few bytes at a time costs
// few host calls. Reading 100 bytes at position 0 fills the buffer and copies 100; the next 159
// reads of 100 bytes need no host call. At the end of the file the call succeeds with fewer bytes,
// or none.
uint16_t DosDrive::Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& bytes_read) {
  bytes_read = 0;
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosInvalidHandle;
  auto* out = static_cast<uint8_t*>(buffer);
  while (bytes_read < count) {
    const uint64_t at = file->position;
    // The first test keeps the unsigned subtraction from wrapping. Seek leaves the buffer alone,
    // so a jump that stays inside it is still served from memory.
    if (at >= file->ahead_start && at - file->ahead_start < file->ahead_length) {
      const auto offset = static_cast<size_t>(at - file->ahead_start);
      const auto n = static_cast<uint32_t>(std::min<size_t>(file->ahead_length - offset, count - bytes_read));
      std::memcpy(out + bytes_read, file->ahead.data() + offset, n);
      bytes_read += n;
      file->position += n;
      continue;
    }
    uint32_t got = 0;
    int error = 0;
    const uint32_t left = count - bytes_read;
    // What is still missing decides, not the whole request: 20000 bytes with 5000 of them in the
    // buffer copy those and then take the buffered way for the other 15000.
    if (left >= kReadAheadBytes) {
      if (!ReadDirect(*file, out + bytes_read, left, got, error)) return DosErrorOf(error);
      bytes_read += got;
      break;
    }
    file->ahead.resize(kReadAheadBytes);
    file->ahead_start = at;
    // Emptied before the read, so that a failed one leaves no old bytes to be taken for those at
    // the new start.
    file->ahead_length = 0;
    const bool read = ReadDirect(*file, file->ahead.data(), kReadAheadBytes, got, error);
    // ReadDirect moved the position past all it read ahead, but the program has received none of
    // it yet. The next pass copies from the buffer and moves the position by what it hands over.
    file->position = at;
    if (!read) {
      // Bytes the program did not ask for are no reason to fail: only its own may.
      if (!ReadDirect(*file, out + bytes_read, left, got, error)) return DosErrorOf(error);
      bytes_read += got;
      break;
    }
    if (got == 0) break;
    file->ahead_length = got;
  }
  return DosOk;
}

// A bad handle is reported before the write protection, and nothing is written in either case.
uint16_t DosDrive::Write(uint16_t handle, const void* buffer, uint32_t count, uint32_t& bytes_written) {
  (void)buffer;
  (void)count;
  bytes_written = 0;
  if (FileOf(handle) == nullptr) return DosInvalidHandle;
  return DosWriteProtected;
}

// Refused before the path is looked at, so even a malformed one reports write protection. The
// attempt is reported as an "open" event and handle is left unset.
uint16_t DosDrive::Create(std::string_view path, uint16_t& handle) {
  (void)handle;
  machine_.Emit("open", {{"path", path}, {"result", DosWriteProtected}});
  return DosWriteProtected;
}

uint16_t DosDrive::Seek(uint16_t handle, uint32_t position) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosInvalidHandle;
  // Past the end is allowed, as in DOS: a later read simply gets less.
  file->position = position;
  return DosOk;
}

// The position is kept in 64 bits, since reading can carry it past what Seek can set; DOS has 32,
// so larger values are given as 0xFFFFFFFF.
uint16_t DosDrive::Tell(uint16_t handle, uint32_t& position) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosInvalidHandle;
  position = static_cast<uint32_t>(std::min<uint64_t>(file->position, 0xFFFFFFFFu));
  return DosOk;
}

uint16_t DosDrive::FileSize(uint16_t handle, uint32_t& size) {
  OpenFile* file = FileOf(handle);
  if (file == nullptr) return DosInvalidHandle;
  struct stat st {};
  // Asked of the host on each call, so the size is the present one and not that at the open.
  if (::fstat(file->fd, &st) != 0) return DosErrorOf(errno);
  size = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), 0xFFFFFFFFu));
  return DosOk;
}

// Makes the two entries that List does not add itself. dir must not be the root beyond the first
// check, as the last host name is popped to find the parent.
std::vector<DriveEntry> DosDrive::DotEntries(const HostDirectory& at, const DirPath& dir) {
  // "." and ".." exist in subdirectories only, never in the root.
  if (dir.host.empty()) return {};
  std::vector<std::string> parent_names = dir.host;
  parent_names.pop_back();
  HostDirectory parent;
  const bool parent_open = tree_.Open(parent_names, parent) == 0;
  std::vector<DriveEntry> dots;
  // as_const gives both pairs the same pointer type, which the braced list needs. A parent that
  // cannot be opened still yields "..", only without its time looked up.
  for (const auto& [name, host_dir] : {std::pair{".", &at}, std::pair{"..", parent_open ? &std::as_const(parent) : nullptr}}) {
    DriveEntry entry;
    entry.dos_name = name;
    entry.host_name = name;
    entry.attr = AttrDirectory;
    if (host_dir != nullptr) {
      if (auto seen = host_dir->InspectSelf()) entry.time = seen->time;
    }
    dots.push_back(std::move(entry));
  }
  return dots;
}

uint16_t DosDrive::FindFirst(std::string_view pattern, uint8_t attr_mask, SearchRec& rec) {
  // Cleared first, so that a record reused for a search that fails or has a single match cannot go
  // on with its old one.
  rec.search_id = 0;
  return StartSearch(pattern, attr_mask, rec);
}

// Collects all matches at once, so later calls of FindNext do not read the directory again and do
// not see what changed in it since. Only the last component is a pattern; those before it must
// name directories exactly.
uint16_t DosDrive::StartSearch(std::string_view pattern, uint8_t attr_mask, SearchRec& rec) {
  ParsedPath parsed;
  if (const uint16_t error = Parse(pattern, parsed)) return OpenError(error);
  if (parsed.components.empty()) return DosNoMoreFiles;
  DirPath dir;
  HostDirectory at;
  if (const uint16_t error = WalkDirectories(parsed, parsed.components.size() - 1, dir, at)) return error;
  std::string wanted = parsed.components.back();
  if (!IsDotComponent(wanted) && !NormalizeDosComponent(parsed.components.back(), true, wanted)) {
    return DosPathNotFound;
  }
  // A mask of only the volume-label bit asks for the label alone, and this drive has none.
  if (attr_mask == AttrVolumeLabel) return DosNoMoreFiles;

  std::vector<DriveEntry> listed;
  if (const uint16_t error = List(at, dir, listed)) return error;
  Search search;
  // The dot entries go ahead of the sorted ones, so a search that asks for directories meets them
  // first.
  std::vector<DriveEntry> candidates = DotEntries(at, dir);
  for (DriveEntry& entry : listed) candidates.push_back(std::move(entry));
  for (DriveEntry& entry : candidates) {
    if (Listed(entry, attr_mask) && WildcardMatches(wanted, entry.dos_name)) {
      search.matches.push_back(std::move(entry));
    }
  }
  if (search.matches.empty()) return DosNoMoreFiles;
  Fill(rec, search.matches.front());
  search.next = 1;
  // Kept only if something is left to give. A single match leaves search_id at 0, and the next
  // FindNext ends the search at once.
  if (search.next < search.matches.size()) {
    // A search dropped here ends early for its program: FindNext no longer finds its id and
    // reports no more files.
    if (searches_.size() >= kMaxLiveSearches) searches_.erase(searches_.begin());
    rec.search_id = next_search_id_++;
    // After 32 bits of ids the counter wraps; 0 is skipped because it marks a record with no
    // search.
    if (next_search_id_ == 0) next_search_id_ = 1;
    searches_[rec.search_id] = std::move(search);
  }
  return DosOk;
}

uint16_t DosDrive::FindNext(SearchRec& rec) {
  const auto found = searches_.find(rec.search_id);
  if (rec.search_id == 0 || found == searches_.end()) return DosNoMoreFiles;
  Search& search = found->second;
  // next always points at an unread match while the search is stored. With three matches FindFirst
  // gives the first and sets next to 1; two calls here give the others, and the second brings next
  // to 3, drops the search and clears the id.
  Fill(rec, search.matches[search.next++]);
  if (search.next >= search.matches.size()) {
    searches_.erase(found);
    rec.search_id = 0;
  }
  return DosOk;
}

uint16_t DosDrive::CurrentDir(uint8_t drive, std::string& path) const {
  if (drive != 0 && drive != kDriveC) {
    // As the run time's GetDir does for a drive that is not there: "X:\" all the same.
    path = (drive >= 1 && drive <= 26) ? std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" : "";
    return DosInvalidDrive;
  }
  path = "C:\\" + Join(current_.dos, '\\');
  return DosOk;
}

uint16_t DosDrive::ChangeDir(std::string_view path) {
  const uint16_t result = ChangeDirTo(path);
  machine_.Emit("chdir", {{"path", path}, {"result", result}});
  return result;
}

// Walks all components, the last one included, since it too must be a directory. A Parse error
// goes back as it is, so "D:\" reports an invalid drive here, while Open turns that into a path
// not found.
uint16_t DosDrive::ChangeDirTo(std::string_view path) {
  ParsedPath parsed;
  if (const uint16_t error = Parse(path, parsed)) return error;
  if (parsed.components.empty() && !parsed.absolute) return DosPathNotFound;
  DirPath dir;
  HostDirectory at;
  if (const uint16_t error = WalkDirectories(parsed, parsed.components.size(), dir, at)) return error;
  // Replaced only after the whole walk has succeeded, so a failed change leaves the current
  // directory as it was.
  current_ = std::move(dir);
  return DosOk;
}

}  // namespace platform
