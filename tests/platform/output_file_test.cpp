#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/machine_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::string Text(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

const std::vector<uint8_t> kMine = {'m', 'i', 'n', 'e'};

TEST(OutputFile, ReplaceMakesOrEmptiesAFileAndNewTakesOnlyAFreeName) {
  TempDir dir;
  const std::string path = (dir.path() / "out.txt").string();
  std::string error;
  ASSERT_TRUE(WriteOutputFile(path, "first, longer", OutputName::Replace, &error)) << error;
  ASSERT_TRUE(WriteOutputFile(path, "second", OutputName::Replace, &error)) << error;
  EXPECT_EQ(Text(path), "second");

  EXPECT_FALSE(WriteOutputFile(path, "third", OutputName::New, &error));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Text(path), "second");
  ASSERT_TRUE(WriteOutputFile((dir.path() / "new.txt").string(), "made", OutputName::New, &error)) << error;
  EXPECT_EQ(Text(dir.path() / "new.txt"), "made");
}

// A link in the output's place, to a file or to nowhere, is refused by name, in both ways of
// opening, and what it points at is left as it was.
TEST(OutputFile, NeverWritesThroughALinkInItsPlace) {
  TempDir dir;
  const fs::path victim = dir.Write("victim.pcx", kMine);
  fs::create_symlink(victim, dir.path() / "to-file");
  fs::create_symlink(dir.path() / "nothing-here", dir.path() / "dangling");
  for (const char* name : {"to-file", "dangling"}) {
    for (OutputName how : {OutputName::Replace, OutputName::New}) {
      SCOPED_TRACE(name);
      std::string error;
      EXPECT_FALSE(WriteOutputFile((dir.path() / name).string(), "PNG data", how, &error));
      if (how == OutputName::Replace) {
        EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
      }
    }
  }
  EXPECT_EQ(ReadFileBytes(victim), kMine);
  EXPECT_FALSE(fs::exists(dir.path() / "nothing-here"));
}

TEST(OutputFile, InDirectoryDescriptorAndStandardNames) {
  TempDir dir;
  const int dir_fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);
  OutputFile file;
  std::string error;
  ASSERT_TRUE(file.OpenIn(dir_fd, "a.tsv", OutputName::New, &error)) << error;
  EXPECT_TRUE(file.Write(std::string_view("one\n")));
  EXPECT_TRUE(file.Close(&error)) << error;
  ::close(dir_fd);
  EXPECT_EQ(Text(dir.path() / "a.tsv"), "one\n");

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_TRUE(WriteOutputFile("/dev/fd/" + std::to_string(pipe_fds[1]), "through", OutputName::Replace, &error))
      << error;
  char got[8] = {};
  EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 7);
  EXPECT_EQ(std::string(got, 7), "through");
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_FALSE(WriteOutputFile("/dev/fd/9999", "x", OutputName::Replace, &error));
}

// A full disk and a reader that has gone are failures, kept from the first failed write to the
// close; nothing more is written after one.
TEST(OutputFile, WriteFailuresReachTheClose) {
  std::string error;
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteOutputFile("/dev/fd/" + std::to_string(full), "x", OutputName::Replace, &error));
  EXPECT_EQ(error, std::strerror(ENOSPC));
  ::close(full);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  auto* previous = std::signal(SIGPIPE, SIG_IGN);
  OutputFile file;
  ASSERT_TRUE(file.Open("/dev/fd/" + std::to_string(pipe_fds[1]), OutputName::Replace, &error)) << error;
  EXPECT_FALSE(file.Write(std::string_view("lost")));
  EXPECT_TRUE(file.Failed());
  EXPECT_FALSE(file.Write(std::string_view("more")));
  EXPECT_FALSE(file.Close(&error));
  EXPECT_EQ(error, std::strerror(EPIPE));
  std::signal(SIGPIPE, previous);
  ::close(pipe_fds[1]);
}

// Another process swaps the output's name between a file of its own and a link to a victim, as
// fast as it can, while outputs are written there: the victim never changes. Bounded in time.
TEST(OutputFile, RaceWithALinkSwappedInNeverReachesTheVictim) {
  TempDir dir;
  const fs::path victim = dir.Write("victim.pcx", kMine);
  const fs::path name = dir.path() / "out.png";
  const fs::path staged_link = dir.path() / "staged-link";
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) {
      ::symlink(victim.c_str(), staged_link.c_str());
      ::rename(staged_link.c_str(), name.c_str());
      ::unlink(name.c_str());
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int written = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (OutputName how : {OutputName::Replace, OutputName::New}) {
      std::string error;
      written += WriteOutputFile(name.string(), "PNG data", how, &error) ? 1 : 0;
    }
  }
  stop.store(true);
  swapper.join();
  EXPECT_EQ(ReadFileBytes(victim), kMine);
  EXPECT_GT(written, 0);
}

}  // namespace
}  // namespace platform
