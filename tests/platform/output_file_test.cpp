#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// Bytes are written as they are, a zero or FFh as any other: the pictures and sounds are bytes.
TEST(OutputFile, BytesAreWrittenAsTheyAre) {
  TempDir dir;
  const std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x00, 0xFF, 0x0D, 0x0A, 0x1A, 0x00};
  const std::string path = (dir.path() / "out.png").string();
  std::string error;
  ASSERT_TRUE(WriteOutputFile(path, bytes, OutputName::Replace, &error)) << error;
  EXPECT_EQ(ReadFileBytes(path), bytes);
  EXPECT_FALSE(WriteOutputFile(path, bytes, OutputName::New, &error));
  EXPECT_EQ(errno, EEXIST);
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

// The names in a directory, sorted: a new file that did not take its name would be among them.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whatever write fails, the file of that name is the old one to the byte, and nothing else is
// left in the directory; a New name stays free. With no failure the file is replaced.
TEST(OutputFile, AFailedWriteLeavesTheOldFileAndNoPartOfTheNew) {
  TempDir dir;
  const fs::path keep = dir.Write("keep.gif", kMine);
  for (OutputName how : {OutputName::Replace, OutputName::New}) {
    const std::string name = how == OutputName::Replace ? "keep.gif" : "fresh.gif";
    for (int nth = 1; nth <= 4; ++nth) {
      SCOPED_TRACE(name + " write " + std::to_string(nth));
      OutputFile file;
      std::string error;
      ASSERT_TRUE(file.Open((dir.path() / name).string(), how, &error)) << error;
      FailOutputWriteForTesting(nth, ENOSPC);
      for (const char* part : {"GIF8", "9a..", "....", ";"}) file.Write(std::string_view(part));
      FailOutputWriteForTesting(0, 0);
      EXPECT_FALSE(file.Close(&error));
      EXPECT_EQ(error, std::strerror(ENOSPC));
      EXPECT_EQ(ReadFileBytes(keep), kMine);
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"keep.gif"});
    }
  }
  // Dropped before it was closed (a run that stopped): the same.
  {
    OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(keep.string(), OutputName::Replace, &error)) << error;
    file.Write(std::string_view("half"));
  }
  EXPECT_EQ(ReadFileBytes(keep), kMine);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"keep.gif"});
  std::string error;
  ASSERT_TRUE(WriteOutputFile(keep.string(), "GIF89a;", OutputName::Replace, &error)) << error;
  EXPECT_EQ(Text(keep), "GIF89a;");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"keep.gif"});
}

// A file that replaces another keeps its permissions: a private file stays private.
TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const fs::path path = dir.Write("private.txt", kMine);
  ::chmod(path.c_str(), 0600);
  std::string error;
  ASSERT_TRUE(WriteOutputFile(path.string(), "new", OutputName::Replace, &error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A full file system: the old file stays whole, the new one is nowhere. Needs a tmpfs of its
// own, which only root may mount.
TEST(OutputFile, AFullFileSystemLeavesTheOldFile) {
  TempDir dir;
  const fs::path mount_point = dir.MakeDir("small");
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  const fs::path keep = mount_point / "keep.gif";
  std::string error;
  ASSERT_TRUE(WriteOutputFile(keep.string(), "GIF89a old", OutputName::Replace, &error)) << error;
  const std::string large(256 * 1024, 'x');
  EXPECT_FALSE(WriteOutputFile(keep.string(), large, OutputName::Replace, &error));
  EXPECT_EQ(error, std::strerror(ENOSPC));
  EXPECT_EQ(Text(keep), "GIF89a old");
  EXPECT_EQ(Names(mount_point), std::vector<std::string>{"keep.gif"});
}

// A name that is there and is no regular file is refused at once, its kind named: nothing
// waits for a reader of a FIFO. The names of the descriptors the process holds still write.
TEST(OutputFile, ANameThatIsNoRegularFileIsRefusedByItsKind) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socket_path = dir.path() / "socket.png";
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool have_socket = socket_path.string().size() < sizeof address.sun_path &&
                           ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const fs::path directory = dir.MakeDir("dir.png");
  struct Case {
    std::string path;
    std::string kind;
  };
  std::vector<Case> cases = {
      {fifo.string(), "it is a FIFO (named pipe)"},
      {directory.string(), "it is a directory"},
      {directory.string() + "/", "it is a directory"},
      {"/dev/null", "it is a character device"},
      {"/dev/full", "it is a character device"},
  };
  if (have_socket) cases.push_back({socket_path.string(), "it is a socket"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(WriteOutputFile(c.path, "PNG data", OutputName::Replace, &error));
    EXPECT_EQ(error.rfind(c.kind, 0), 0u) << error;
  }
  ::close(socket_fd);
  EXPECT_TRUE(fs::is_empty(directory));
  EXPECT_EQ(Names(dir.path()).size(), have_socket ? 3u : 2u);
}

// An output is never a file the run reads, whatever its name: a hard link to an input is
// refused when the output opens, and when it takes its place (an input opened after the output
// was, as a trace is opened before the program reads anything). Once the run is over, its
// inputs are forgotten.
TEST(OutputFile, AnInputOfTheRunIsNeverReplaced) {
  TempDir dir;
  const fs::path input = dir.Write("SONG.FLI", kMine);
  fs::create_hard_link(input, dir.path() / "out.wav");
  fs::create_hard_link(input, dir.path() / "trace.jsonl");
  std::string error;
  {
    const InputFilesScope run;
    OutputFile trace;
    ASSERT_TRUE(trace.Open((dir.path() / "trace.jsonl").string(), OutputName::Replace, &error)) << error;
    trace.Write(std::string_view("{}\n"));
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    NoteInputFile(fd, "C:/SONG.FLI");
    ::close(fd);
    EXPECT_FALSE(WriteOutputFile((dir.path() / "out.wav").string(), "RIFF", OutputName::Replace, &error));
    EXPECT_NE(error.find("the same file as 'C:/SONG.FLI'"), std::string::npos) << error;
    EXPECT_FALSE(trace.Close(&error));
    EXPECT_NE(error.find("the same file as 'C:/SONG.FLI'"), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFileBytes(input), kMine);
  EXPECT_EQ(ReadFileBytes(dir.path() / "out.wav"), kMine);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"SONG.FLI", "out.wav", "trace.jsonl"}));
  ASSERT_TRUE(WriteOutputFile((dir.path() / "out.wav").string(), "RIFF", OutputName::Replace, &error)) << error;
  EXPECT_EQ(ReadFileBytes(input), kMine);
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
