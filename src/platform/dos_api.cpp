// The DOS services of dos.h, on the drive of the running machine.
#include <algorithm>

#include "platform/dos.h"
#include "platform/dos/drive.h"
#include "platform/machine.h"

namespace platform {

namespace {

// Asks for the machine anew on each call and keeps no reference, so a service works on the drive
// of whichever machine is current when it is called.
DosDrive& Drive() { return TheMachine().dos(); }

}  // namespace

// The name is compared case-sensitively and the first matching entry wins. An unset variable and
// one set to nothing both give "".
std::string GetEnv(std::string_view name) {
  for (const std::string& entry : TheMachine().Config().environment) {
    // The size test comes first so that the index of the "=" is inside the entry. Requiring "="
    // there keeps "PATH" from matching "PATHEXT=1".
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return "";
}

uint16_t DosOpen(std::string_view path, uint8_t access, uint16_t& handle) {
  return Drive().Open(path, access, handle);
}

uint16_t DosClose(uint16_t handle) { return Drive().Close(handle); }

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& bytes_read) {
  // Starts at 0, so a read that fails without setting it reports no bytes.
  uint32_t got = 0;
  const uint16_t result = Drive().Read(handle, buffer, count, got);
  // Limited to count before narrowing: a bare cast would turn 65536 into 0.
  bytes_read = static_cast<uint16_t>(std::min<uint32_t>(got, count));
  return result;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& bytes_written) {
  uint32_t written = 0;
  const uint16_t result = Drive().Write(handle, buffer, count, written);
  // The same limit as in DosRead, so the caller never sees more than it asked to write.
  bytes_written = static_cast<uint16_t>(std::min<uint32_t>(written, count));
  return result;
}

uint16_t DosCreate(std::string_view path, uint16_t& handle) { return Drive().Create(path, handle); }

uint16_t DosSeek(uint16_t handle, uint32_t position) { return Drive().Seek(handle, position); }

uint16_t DosTell(uint16_t handle, uint32_t& position) { return Drive().Tell(handle, position); }

uint16_t DosFileSize(uint16_t handle, uint32_t& size) { return Drive().FileSize(handle, size); }

uint16_t FindFirst(std::string_view pattern, uint8_t attr_mask, SearchRec& rec) {
  return Drive().FindFirst(pattern, attr_mask, rec);
}

uint16_t FindNext(SearchRec& rec) { return Drive().FindNext(rec); }

// The drive is always C:.
uint8_t DosCurrentDrive() { return 2; }

uint16_t DosCurrentDir(uint8_t drive, std::string& path) { return Drive().CurrentDir(drive, path); }

uint16_t DosChangeDir(std::string_view path) { return Drive().ChangeDir(path); }

std::string DosStartEntry() { return Drive().StartEntry(); }

}  // namespace platform
