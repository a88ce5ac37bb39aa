#pragma once
// DOS file and directory services on drive C: (a host directory). Every call returns a DOS
// error code, 0 for success. Paths are DOS paths ("C:\DIR\NAME.EXT", "\DIR", "NAME.EXT",
// ".."), of which the first 79 characters are used; none reaches outside the drive.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum DosErrorCode : uint16_t {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyOpenFiles = 4,
  DosAccessDenied = 5,
  DosInvalidHandle = 6,
  DosInvalidAccess = 12,
  DosInvalidDrive = 15,
  DosNoMoreFiles = 18,
  DosWriteProtected = 19,
  DosDriveNotReady = 21,
};

enum DosAttribute : uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolumeLabel = 0x08,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
  AttrAnyFile = 0x3F,
};

enum DosAccessMode : uint8_t { AccessRead = 0, AccessWrite = 1, AccessReadWrite = 2 };

// The value of the environment variable name in the program's environment block (its case as
// given; DOS keeps names in upper case), "" when it has none.
std::string GetEnv(std::string_view name);

uint16_t DosOpen(std::string_view path, uint8_t access, uint16_t& handle);
uint16_t DosClose(uint16_t handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& bytes_read);
// Drive C: is write-protected: any access mode opens a file that may be read, and a write (a
// truncate is a write of 0 bytes) or a create fails with DosWriteProtected.
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& bytes_written);
uint16_t DosCreate(std::string_view path, uint16_t& handle);
uint16_t DosSeek(uint16_t handle, uint32_t position);  // from the start of the file
uint16_t DosTell(uint16_t handle, uint32_t& position);
uint16_t DosFileSize(uint16_t handle, uint32_t& size);

struct SearchRec {
  uint8_t attr = 0;
  uint32_t time = 0;  // packed DOS time in the low word, packed date in the high word
  uint32_t size = 0;
  std::string name;   // "NAME.EXT", upper case, at most 12 characters
  // The state of the search, for FindNext.
  uint32_t search_id = 0;
};

// Matching follows DOS: normal files always; hidden, system and directory entries only when
// their bit is in the mask. "." and ".." appear in subdirectories, never in the root; the
// drive has no volume label.
uint16_t FindFirst(std::string_view pattern, uint8_t attr_mask, SearchRec& rec);
uint16_t FindNext(SearchRec& rec);

// 0 = A:, 1 = B:, 2 = C:.
uint8_t DosCurrentDrive();
// drive: 0 = current, 1 = A:, 3 = C:. Gives "C:\PATH" (the root is "C:\").
uint16_t DosCurrentDir(uint8_t drive, std::string& path);
uint16_t DosChangeDir(std::string_view path);

// The DOS name, in the start directory, of the file the program was started on ("retroview
// FILE"); "" when it was started on no file.
std::string DosStartEntry();

}  // namespace platform
