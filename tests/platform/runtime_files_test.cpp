#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/drive.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/machine_fixture.h"

namespace {

using namespace platform;

class RuntimeFilesTest : public testing_support::MachineTest {
 protected:
  // Runs before the test body starts the machine. Mode 0444 takes the write permission from
  // locked.bin, so an open for writing is refused while one for reading works.
  void SetUp() override {
    root().Write("ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ::chmod(root().Write("locked.bin", {42}).c_str(), 0444);
  }
  // The machine must be started first. It returns a value, so it uses EXPECT: gtest's ASSERT
  // macros need a void function. The pending result is zero on a good return.
  FileVar OpenTen(uint16_t record_size) {
    FileVar file;
    Assign(file, "TEN.BIN");
    Reset(file, record_size);
    EXPECT_TRUE(file.open);
    EXPECT_EQ(IoResult(), 0);
    return file;
  }
};

// The first Reset leaves "file not found" unread on purpose; the calls on the other file then run
// with it pending.
TEST_F(RuntimeFilesTest, PendingResultIsReplacedByLaterFailuresAndClearedByReading) {
  StartMachine();
  FileVar missing;
  Assign(missing, "MISSING.BIN");
  Reset(missing, 1);
  EXPECT_FALSE(missing.open);

  // A success does not clear what is pending; it is carried out all the same.
  FileVar ten;
  Assign(ten, "TEN.BIN");
  Reset(ten, 1);
  EXPECT_TRUE(ten.open);
  std::array<uint8_t, 4> buffer{};
  BlockRead(ten, buffer.data(), 4);
  EXPECT_EQ(buffer, (std::array<uint8_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(FilePos(ten), 4);

  // A later failure replaces the unread one.
  Seek(missing, 0);
  // 103, not the file-not-found code: the failed Seek overwrote it. The second read gives 0
  // because the first one cleared the result.
  EXPECT_EQ(IoResult(), 103);
  EXPECT_EQ(IoResult(), 0);

  Close(ten);
  EXPECT_EQ(IoResult(), 0);
  Reset(missing, 1);
  EXPECT_EQ(IoResult(), DosFileNotFound);
}

TEST_F(RuntimeFilesTest, BlockReadShortWithAndWithoutCount) {
  StartMachine();
  FileVar file = OpenTen(4);
  std::array<uint8_t, 12> buffer{};
  uint16_t records = 99;
  // Asks for 12 bytes of a 10-byte file.
  BlockRead(file, buffer.data(), 3, records);
  // Two whole records and half a third: the half arrives but is not counted, and a short read
  // with a count is no error.
  EXPECT_EQ(records, 2);
  EXPECT_EQ(buffer[9], 9);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(FilePos(file), 2);

  Seek(file, 1);
  // The filler shows which bytes the read leaves alone. From record 1 (byte 4) only six bytes
  // remain, so buffer[0] to buffer[5] become 4 to 9 and buffer[6] stays EEh. With no count to
  // report the shortage, the result is 100.
  buffer.fill(0xEE);
  BlockRead(file, buffer.data(), 3);
  EXPECT_EQ(IoResult(), 100);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[5], 9);
  EXPECT_EQ(buffer[6], 0xEE);

  Seek(file, 0);
  BlockRead(file, buffer.data(), 2);
  EXPECT_EQ(IoResult(), 0);
  Close(file);
}

TEST_F(RuntimeFilesTest, OperationsOnAFileThatIsNotOpenGive103) {
  StartMachine();
  FileVar file;
  Assign(file, "TEN.BIN");
  uint8_t byte = 0;
  // Not zero, so that the check after the loop proves the failed BlockRead set it to 0.
  uint16_t records = 7;
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"BlockRead", [&] { BlockRead(file, &byte, 1); }},
      {"BlockRead with count", [&] { BlockRead(file, &byte, 1, records); }},
      {"Seek", [&] { Seek(file, 0); }},
      {"FilePos", [&] { EXPECT_EQ(FilePos(file), 0); }},
      {"FileSize", [&] { EXPECT_EQ(FileSize(file), 0); }},
      {"Close", [&] { Close(file); }},
  };
  // IoResult clears the result in each round, so each operation has to raise 103 itself.
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    operation();
    EXPECT_EQ(IoResult(), 103);
  }
  EXPECT_EQ(records, 0);
}

TEST_F(RuntimeFilesTest, DosFailuresArePassedOn) {
  StartMachine();
  FileVar file = OpenTen(1);
  // Kept because Close below works on the false handle 19; the real one stays open in DOS until
  // DosClose at the end.
  const uint16_t real_handle = file.handle;
  file.handle = 19;  // a handle DOS has not given out
  uint8_t byte = 0;
  uint16_t records = 0;
  BlockRead(file, &byte, 1, records);
  EXPECT_EQ(IoResult(), DosInvalidHandle);
  EXPECT_EQ(FileSize(file), 0);
  EXPECT_EQ(IoResult(), DosInvalidHandle);
  Close(file);
  EXPECT_EQ(IoResult(), DosInvalidHandle);
  // The variable counts as closed even though DOS refused the handle.
  EXPECT_FALSE(file.open);
  EXPECT_EQ(DosClose(real_handle), DosOk);
}

TEST_F(RuntimeFilesTest, RecordsCountPositionsAndSizes) {
  StartMachine();
  FileVar file = OpenTen(3);
  // Ten bytes in records of 3: the odd last byte is not counted. Record 2 starts at byte 6.
  EXPECT_EQ(FileSize(file), 3);
  Seek(file, 2);
  EXPECT_EQ(FilePos(file), 2);
  uint8_t record[3] = {};
  BlockRead(file, record, 1);
  EXPECT_EQ(record[0], 6);
  // Seeking past the end is no error; reading there gets nothing.
  Seek(file, 100);
  EXPECT_EQ(IoResult(), 0);
  uint16_t records = 5;
  BlockRead(file, record, 1, records);
  EXPECT_EQ(records, 0);
  EXPECT_EQ(IoResult(), 0);
  Close(file);
}

// The 32-bit DOS file pointer takes a position before the start as one far past the end: the
// seek is no error, the pointer reads back as the same negative record, and a read there gets
// nothing, which without a count leaves the pending result 100 for the next check.
TEST_F(RuntimeFilesTest, ASeekBeforeTheStartLandsPastTheEndAndAReadThereComesUpShort) {
  StartMachine();
  FileVar file = OpenTen(1);
  Seek(file, -169);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(FilePos(file), -169);
  uint8_t byte = 0x5A;
  BlockRead(file, &byte, 1);
  EXPECT_EQ(byte, 0x5A) << "nothing arrived";
  Seek(file, 0);  // a later success leaves the failure pending
  Close(file);
  EXPECT_EQ(IoResult(), 100);
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(RuntimeFilesTest, EveryFileModeOpensAReadOnlyFileAndReadsIt) {
  StartMachine();
  EXPECT_EQ(FileMode(), 2);
  for (const uint8_t mode : {uint8_t{2}, uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(int{mode});
    FileMode() = mode;
    FileVar file;
    Assign(file, "LOCKED.BIN");
    Reset(file, 1);
    EXPECT_TRUE(file.open);
    EXPECT_EQ(IoResult(), 0);
    uint8_t byte = 0;
    BlockRead(file, &byte, 1);
    EXPECT_EQ(byte, 42);
    EXPECT_EQ(IoResult(), 0);
    Close(file);
  }
}

TEST_F(RuntimeFilesTest, ResetOfAnOpenFileClosesItFirstAndRecordSizeZeroIsRefused) {
  StartMachine();
  FileVar file = OpenTen(1);
  // An open count of 1 shows that the first handle was given back. Ten bytes are now five records
  // of 2.
  Reset(file, 2);
  EXPECT_TRUE(file.open);
  EXPECT_EQ(machine().dos().OpenFileCount(), 1u);
  EXPECT_EQ(FileSize(file), 5);

  // The refused Reset still closes the file it was given, so no handle is left open.
  Reset(file, 0);
  EXPECT_FALSE(file.open);
  EXPECT_NE(IoResult(), 0);
  EXPECT_EQ(machine().dos().OpenFileCount(), 0u);
}

}  // namespace
