#pragma once
// Drive C: on a host directory: 8.3 names and aliases, handles, searches, current directory.
// Every operation returns a DOS error code (0 for success). No DOS path reaches outside the
// host root, and no host file is ever written, created, truncated, renamed or removed: the
// drive is a write-protected disk. An open in any access mode succeeds on a host file that may
// be read (the host file is opened for reading only), and a write, truncate or create fails
// with DosWriteProtected.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/host_dir.h"
#include "platform/dos/names.h"

namespace platform {

class Machine;

class DosDrive {
 public:
  // DOS keeps handles 0 to 4 for its standard devices; a program has 20 in all.
  static constexpr uint16_t kFirstFileHandle = 5;
  static constexpr size_t kMaxOpenFiles = 15;
  // Only this many characters of a path are used.
  static constexpr size_t kMaxPathLength = 79;

  // Mounts Config().root as C: with Config().start_dir as the current directory. Throws
  // std::runtime_error when either is missing or the start directory lies outside the root,
  // and when Config().start_file is given but not listed in the start directory (a link that
  // leads outside the drive, a FIFO, a device, a name that is gone), with the reason.
  explicit DosDrive(Machine& machine);
  ~DosDrive();
  DosDrive(const DosDrive&) = delete;
  DosDrive& operator=(const DosDrive&) = delete;

  uint16_t Open(std::string_view path, uint8_t access, uint16_t& handle);
  uint16_t Close(uint16_t handle);
  uint16_t Read(uint16_t handle, void* buffer, uint32_t count, uint32_t& bytes_read);
  // A write of count 0 is DOS's truncate at the file pointer; both are refused.
  uint16_t Write(uint16_t handle, const void* buffer, uint32_t count, uint32_t& bytes_written);
  uint16_t Create(std::string_view path, uint16_t& handle);
  uint16_t Seek(uint16_t handle, uint32_t position);
  uint16_t Tell(uint16_t handle, uint32_t& position);
  uint16_t FileSize(uint16_t handle, uint32_t& size);

  uint16_t FindFirst(std::string_view pattern, uint8_t attr_mask, SearchRec& rec);
  uint16_t FindNext(SearchRec& rec);

  uint16_t CurrentDir(uint8_t drive, std::string& path) const;
  uint16_t ChangeDir(std::string_view path);

  // The canonical host directory that is C:\, and the host directory that is current.
  const std::string& HostRoot() const { return tree_.Root(); }
  // The DOS name (an alias for a long host name) of Config().start_file in the start
  // directory, and its full DOS path; both "" when no start file was given.
  const std::string& StartEntry() const { return start_entry_; }
  const std::string& StartEntryPath() const { return start_entry_path_; }
  std::string HostCurrentDir() const;
  size_t OpenFileCount() const;
  // The real host path of every open file, by handle.
  std::vector<std::string> OpenFileHostPaths() const;

 private:
  struct DirPath {
    std::vector<std::string> host;  // host names from the root down
    std::vector<std::string> dos;   // the same directories as 8.3 names
  };
  struct ParsedPath {
    bool absolute = false;
    std::vector<std::string> components;
  };
  // The file position is kept here and every read is a pread(): the player asks for the
  // position, reads a 16-byte frame header, reads the frame and sometimes seeks, each a system
  // call of a few microseconds, which for small frames cost more than drawing them. Reads
  // shorter than the read-ahead are served from it, as DOS served them from its buffers.
  struct OpenFile {
    int fd = -1;
    std::string path;  // as the program gave it, for the trace
    std::string host_path;
    uint64_t position = 0;
    std::vector<uint8_t> ahead;  // made at the first short read
    uint64_t ahead_start = 0;    // its first ahead_length bytes are the file's from here on
    size_t ahead_length = 0;
  };
  // Reads at the file's position straight into out, as much as there is; false on an error.
  static bool ReadDirect(OpenFile& file, uint8_t* out, uint32_t count, uint32_t& got, int& error);
  struct Search {
    std::vector<DriveEntry> matches;
    size_t next = 0;
  };

  uint16_t OpenFileEntry(std::string_view path, uint8_t access, uint16_t& handle);
  uint16_t ChangeDirTo(std::string_view path);
  uint16_t StartSearch(std::string_view pattern, uint8_t attr_mask, SearchRec& rec);

  static uint16_t Parse(std::string_view path, ParsedPath& out);
  // Walks the first count components of path; at is then the host directory reached.
  uint16_t WalkDirectories(const ParsedPath& path, size_t count, DirPath& dir, HostDirectory& at);
  uint16_t List(const HostDirectory& at, const DirPath& dir, std::vector<DriveEntry>& out);
  std::optional<DriveEntry> Lookup(const HostDirectory& at, const DirPath& dir, const std::string& dos_name);
  std::vector<DriveEntry> DotEntries(const HostDirectory& at, const DirPath& dir);
  OpenFile* FileOf(uint16_t handle);
  void MountStartDirectory(const std::string& start);
  void FindStartEntry(const std::string& host_name);

  Machine& machine_;
  HostTree tree_;  // the root, open for the whole run: every host path starts from it
  DirPath current_;
  std::string start_entry_;
  std::string start_entry_path_;
  std::array<OpenFile, kMaxOpenFiles> files_{};
  // The 8.3 names given out so far, per host directory (relative path), so that an alias
  // means the same file for as long as that file is there.
  std::map<std::string, ShortNameMap> aliases_;
  std::map<uint32_t, Search> searches_;
  uint32_t next_search_id_ = 1;
};

}  // namespace platform
