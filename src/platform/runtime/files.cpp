// Untyped files of the run time: records of the size given at Reset, every failure left in
// the pending I/O result. Every operation is carried out whether or not a result is pending.
#include "platform/dos/drive.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/runtime/runtime_state.h"

namespace platform {

namespace {

constexpr uint16_t kDiskReadError = 100;
constexpr uint16_t kFileNotOpen = 103;
// A record size of zero would make every count and position a division by zero.
constexpr uint16_t kInvalidRecordSize = DosInvalidAccess;

Runtime& TheRuntime() { return TheMachine().runtime(); }
DosDrive& Drive() { return TheMachine().dos(); }

void Fail(uint16_t code) { TheRuntime().Fail(code); }

// Reads whole records; the bytes of a last partial record arrive but are not counted.
uint16_t ReadRecords(FileVar& file, void* buffer, uint16_t count, uint16_t& records_read) {
  records_read = 0;
  if (!file.open) return kFileNotOpen;
  const uint32_t wanted = uint32_t{count} * file.record_size;
  uint32_t got = 0;
  const uint16_t error = Drive().Read(file.handle, buffer, wanted, got);
  records_read = static_cast<uint16_t>(got / file.record_size);
  return error;
}

}  // namespace

void Assign(FileVar& file, std::string_view name) {
  // As in the DOS run time, a file still open is not closed here: its handle stays taken
  // until the machine goes.
  file = FileVar{};
  file.name = std::string(name);
}

void Reset(FileVar& file, uint16_t record_size) {
  if (file.open) Close(file);
  if (record_size == 0) {
    Fail(kInvalidRecordSize);
    return;
  }
  uint16_t handle = 0;
  const uint16_t error = Drive().Open(file.name, FileMode(), handle);
  if (error != DosOk) {
    Fail(error);
    return;
  }
  file.handle = handle;
  file.record_size = record_size;
  file.open = true;
}

void BlockRead(FileVar& file, void* buffer, uint16_t count) {
  uint16_t records = 0;
  const uint16_t error = ReadRecords(file, buffer, count, records);
  if (error != DosOk) {
    Fail(error);
  } else if (records < count) {
    Fail(kDiskReadError);
  }
}

void BlockRead(FileVar& file, void* buffer, uint16_t count, uint16_t& records_read) {
  Fail(ReadRecords(file, buffer, count, records_read));
}

void Seek(FileVar& file, int32_t record) {
  if (!file.open) return Fail(kFileNotOpen);
  // The byte position is a 32-bit DOS file pointer: a negative record lands far past the end,
  // as it does under DOS, and a later read simply gets nothing.
  const auto position = static_cast<uint32_t>(static_cast<int64_t>(record) * file.record_size);
  Fail(Drive().Seek(file.handle, position));
}

int32_t FilePos(FileVar& file) {
  if (!file.open) {
    Fail(kFileNotOpen);
    return 0;
  }
  uint32_t position = 0;
  if (const uint16_t error = Drive().Tell(file.handle, position)) {
    Fail(error);
    return 0;
  }
  return static_cast<int32_t>(position / file.record_size);
}

int32_t FileSize(FileVar& file) {
  if (!file.open) {
    Fail(kFileNotOpen);
    return 0;
  }
  uint32_t size = 0;
  if (const uint16_t error = Drive().FileSize(file.handle, size)) {
    Fail(error);
    return 0;
  }
  return static_cast<int32_t>(size / file.record_size);
}

void Close(FileVar& file) {
  if (!file.open) return Fail(kFileNotOpen);
  const uint16_t error = Drive().Close(file.handle);
  file.open = false;
  Fail(error);
}

}  // namespace platform
