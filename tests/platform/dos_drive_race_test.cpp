// Drive C: raced: a directory of the drive swapped again and again with a link to a folder
// outside it while the program opens pictures in it and lists it. Nothing of the outside folder
// may ever be seen: no content, no name, no size, no date.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/dos/drive.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

constexpr std::string_view kInside = "inside";       // 6 bytes
constexpr std::string_view kOutside = "OUTSIDE!";    // 8 bytes: a size the drive never has
constexpr uint32_t kOutsideYear = 1990;
constexpr std::time_t kOutsideTime = 645408000;  // 15 June 1990, noon UTC
constexpr auto kRaceTime = std::chrono::milliseconds(1500);

// Swaps two names of one directory (a folder and a link) until told to stop.
class Swapper {
 public:
  Swapper(const fs::path& a, const fs::path& b) : a_(a), b_(b), thread_([this] { Run(); }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }
  long Swaps() const { return swaps_; }
  int Failure() const { return failure_; }

 private:
  void Run() {
    while (!stop_) {
      if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) != 0) {
        failure_ = errno;
        return;
      }
      ++swaps_;
    }
  }
  fs::path a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::atomic<int> failure_{0};
  std::thread thread_;
};

class DosDriveRaceTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    drive_ = root().MakeDir("drive");
    config().root = drive_.string();
    root().Write("drive/pics/a.pcx", Bytes(kInside));
    root().Write("drive/pics/sub/c.pcx", Bytes(kInside));
    root().Write("outside/a.pcx", Bytes(kOutside));
    root().Write("outside/secret.txt", Bytes(kOutside));
    root().Write("outside/sub/c.pcx", Bytes(kOutside));
    fs::create_symlink(root().path() / "outside", drive_ / "swap");
    // The outside folder and all in it are dated in a year nothing of the drive has.
    for (const char* path : {"outside/a.pcx", "outside/secret.txt", "outside/sub/c.pcx", "outside/sub", "outside"}) {
      const timespec times[2] = {{kOutsideTime, 0}, {kOutsideTime, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (root().path() / path).c_str(), times, 0), 0) << path;
    }
  }

  // A file's whole content through DOS, or "" when it cannot be opened.
  static std::string ReadAll(std::string_view path) {
    uint16_t handle = 0;
    if (DosOpen(path, AccessRead, handle) != DosOk) return {};
    std::string text(64, '\0');
    uint16_t got = 0;
    DosRead(handle, text.data(), static_cast<uint16_t>(text.size()), got);
    DosClose(handle);
    text.resize(got);
    return text;
  }

  // What a listing shows that only the outside folder has, or "".
  static std::string OutsideSeenInListing(std::string_view pattern) {
    SearchRec rec;
    for (uint16_t result = FindFirst(pattern, AttrAnyFile, rec); result == DosOk; result = FindNext(rec)) {
      if (rec.name == "SECRET.TXT") return "the name " + rec.name;
      if (rec.size == kOutside.size()) return "the size of " + rec.name;
      if ((rec.time >> 25) + 1980 == kOutsideYear) return "the date of " + rec.name;
    }
    return {};
  }

  fs::path drive_;
};

TEST_F(DosDriveRaceTest, AFolderSwappedForALinkOutsideIsNeverEntered) {
  StartMachine();
  const size_t descriptors_before = OpenDescriptors();
  long opened = 0;
  long listed = 0;
  {
    Swapper swapper(drive_ / "pics", drive_ / "swap");
    const auto end = std::chrono::steady_clock::now() + kRaceTime;
    while (std::chrono::steady_clock::now() < end) {
      for (const char* path : {"PICS\\A.PCX", "PICS\\SUB\\C.PCX", "SWAP\\A.PCX", "C:\\PICS\\SUB\\..\\A.PCX"}) {
        const std::string text = ReadAll(path);
        ASSERT_NE(text, kOutside) << path << " showed the outside file";
        if (text == kInside) ++opened;
      }
      for (const char* pattern : {"PICS\\*.*", "PICS\\SUB\\*.*", "SWAP\\*.*"}) {
        const std::string seen = OutsideSeenInListing(pattern);
        ASSERT_EQ(seen, "") << pattern << " listed " << seen << " of the outside folder";
        ++listed;
      }
      if (DosChangeDir("\\PICS") == DosOk) {
        ASSERT_NE(ReadAll("A.PCX"), kOutside) << "the current directory led outside";
        ASSERT_EQ(OutsideSeenInListing("*.*"), "") << "the current directory listed the outside folder";
      }
    }
    ASSERT_EQ(swapper.Failure(), 0) << std::strerror(swapper.Failure());
    ASSERT_GT(swapper.Swaps(), 0);
  }
  // The race was run, not passed over: the inside files were read while it went on.
  EXPECT_GT(opened, 0);
  EXPECT_GT(listed, 0);
  EXPECT_EQ(machine().dos().OpenFileCount(), 0u);
  EXPECT_EQ(OpenDescriptors(), descriptors_before);  // every walk let its descriptors go
}

}  // namespace
