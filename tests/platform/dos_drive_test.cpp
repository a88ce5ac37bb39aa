/*
 * Runs the emulated DOS drive C: against a real folder on the host and checks both sides, the DOS
 * results and what is left on disk. SetUp makes the drive's folder inside a temporary one; a test
 * then puts files and links there, adjusts the configuration, starts the machine and goes through
 * the DOS calls. Many tests are tables of a path and the expected text, in which ReadAll gives a
 * failed open as its error number in angle brackets. Configuration has to be filled in before the
 * machine starts, while files may still arrive afterwards.
 */
#include "platform/dos/drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class DosDriveTest : public testing_support::MachineTest {
 protected:
  // The drive is a subdirectory of the temporary directory, so that there is something
  // outside it to try to reach.
  void SetUp() override {
    drive_ = root().MakeDir("drive");
    config().root = drive_.string();
    // The trace goes to a temporary directory of its own, so it never turns up among the files of
    // the drive or beside it.
    config().trace_path = (trace_dir_.path() / "trace.jsonl").string();
  }
  // Takes a host path relative to the drive, with forward slashes, and returns the full host path
  // for later checks. Tests rely on the folders in between being made too, as with "Sub
  // Dir/inner.pcx".
  fs::path Put(const std::string& relative, std::string_view text) {
    return root().Write("drive/" + relative, Bytes(text));
  }
  // The whole file through DOS, or the DOS error.
  std::string ReadAll(std::string_view path, uint16_t* error = nullptr) {
    uint16_t handle = 0;
    const uint16_t result = DosOpen(path, AccessRead, handle);
    if (error != nullptr) *error = result;
    // The brackets keep an error apart from a file's content: file not found reads "<2>" and path
    // not found "<3>".
    if (result != DosOk) return "<" + std::to_string(result) + ">";
    // One read of at most 256 bytes is made, so a longer test file would come back cut short.
    std::string text(256, '\0');
    uint16_t got = 0;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string.
    EXPECT_EQ(DosRead(handle, text.data(), static_cast<uint16_t>(text.size()), got), DosOk);
    EXPECT_EQ(DosClose(handle), DosOk);
    text.resize(got);
    return text;
  }
  std::string CurrentDir() {
    // Drive 0 means the current drive; 1 is A:, as the start directory test uses it.
    std::string path;
    EXPECT_EQ(DosCurrentDir(0, path), DosOk);
    return path;
  }
  // The drive's own events in the trace.
  std::vector<std::string> DriveTrace() {
    std::ifstream in(trace_dir_.path() / "trace.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // Lines of other events are left out, so the trace test can count on an exact number of
      // lines. The file is read while the machine is still up, so the lines must have reached it
      // by then.
      for (const char* event : {R"("ev":"open")", R"("ev":"close")", R"("ev":"chdir")"}) {
        if (line.find(event) != std::string::npos) lines.push_back(line);
      }
    }
    return lines;
  }

  fs::path drive_;
  TempDir trace_dir_;
};

TEST_F(DosDriveTest, MountRefusesAStartDirectoryOutsideTheRootOrMissing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {drive_.string(), root().path().string()},                  // start above the root
      {drive_.string(), (root().path() / "elsewhere").string()},  // start does not exist
      {(root().path() / "missing").string(), drive_.string()},    // root does not exist
  };
  root().MakeDir("elsewhere");
  fs::remove(root().path() / "elsewhere");
  for (const auto& [root_dir, start_dir] : cases) {
    SCOPED_TRACE(root_dir + " / " + start_dir);
    // Each case spoils a fresh copy, so one bad value does not carry over into the next.
    MachineConfig bad = config();
    bad.root = root_dir;
    bad.start_dir = start_dir;
    // The refusal comes from the constructor itself, so no half-mounted machine is left to clean
    // up.
    EXPECT_THROW(Machine(bad, nullptr), std::runtime_error);
  }
}

TEST_F(DosDriveTest, StartsInTheStartDirectoryShownInShortNames) {
  root().MakeDir("drive/My Pictures/2024");
  config().start_dir = (drive_ / "My Pictures" / "2024").string();
  StartMachine();
  EXPECT_EQ(DosCurrentDrive(), 2);
  // The blank is dropped, the name goes to upper case and its first six characters get a number:
  // "My Pictures" becomes MYPICT~1. "2024" already fits 8.3 and stays.
  EXPECT_EQ(CurrentDir(), "C:\\MYPICT~1\\2024");
  // The host side keeps the real long names. The expected path is made canonical because the
  // temporary directory may itself be reached through a link.
  EXPECT_EQ(machine().dos().HostCurrentDir(), fs::canonical(drive_ / "My Pictures" / "2024").string());

  std::string other;
  // Even when the drive is refused, the path is filled in with the root of the drive asked for.
  EXPECT_EQ(DosCurrentDir(1, other), DosInvalidDrive);
  EXPECT_EQ(other, "A:\\");
}

// The program's environment block: a variable by its whole name, "" for one it does not hold.
TEST_F(DosDriveTest, TheEnvironmentHoldsWhatTheProgramWasStartedWith) {
  config().environment = {"RETROVIEW_LOOPS=1", "PATH=C:\\", "EMPTY=", "RETROVIEW_SPEED=5"};
  StartMachine();
  // Names must match whole and in the same case, so neither the beginning "RETROVIEW" nor "path"
  // finds anything. A variable set to nothing and one that is missing both give "".
  const std::pair<const char*, const char*> cases[] = {
      {"RETROVIEW_LOOPS", "1"}, {"RETROVIEW_SPEED", "5"}, {"PATH", "C:\\"}, {"EMPTY", ""},
      {"RETROVIEW", ""},        {"RETROVIEW_LOOPSX", ""}, {"path", ""},     {"", ""},
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(GetEnv(name), value) << name;
}

TEST_F(DosDriveTest, AliasesOpenTheRightFileWhateverTheCase) {
  // These two names differ only in case, so the host must tell case apart. The upper-case file
  // already has a DOS name and keeps it, the other gets A~1.TXT, and a DOS path written "a.txt"
  // therefore reaches the upper-case one.
  Put("A.TXT", "upper");
  Put("a.txt", "lower");
  Put("Long File Name.jpeg", "long");
  Put("readme.txt", "readme");
  Put("Sub Dir/inner.pcx", "inner");
  StartMachine();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A.TXT", "upper"},           {"a.txt", "upper"},           {"A~1.TXT", "lower"},
      {"a~1.txt", "lower"},         {"LONGFI~1.JPE", "long"},     {"c:\\longfi~1.jpe", "long"},
      {"README.TXT", "readme"},     {"ReadMe.Txt", "readme"},     {"C:README.TXT", "readme"},
      {"\\readme.txt", "readme"},   {"/readme.txt", "readme"},    {"SUBDIR~1\\INNER.PCX", "inner"},
      {"C:/subdir~1/./inner.pcx", "inner"},                       {"SUBDIR~1\\..\\README.TXT", "readme"},
      // DOS cuts over-long names to 8.3 before it looks them up.
      {"README.TXTX", "readme"},
      // Host names that are not 8.3 names cannot be opened by their host name.
      {"Long File Name.jpeg", "<3>"}, {"longfi~1.jpeg", "long"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ReadAll(path), expected) << path;
}

TEST_F(DosDriveTest, AliasesStayFixedWhileTheirFileIsThere) {
  Put("zz long name.txt", "first");
  StartMachine();
  // This first lookup happens while the file is alone, which ties ZZLONG~1 to it before the second
  // file competes for the same six letters.
  ASSERT_EQ(ReadAll("ZZLONG~1.TXT"), "first");
  // A file that sorts before it arrives during the run: the alias must not move over to it.
  Put("zz long a.txt", "newcomer");
  EXPECT_EQ(ReadAll("ZZLONG~1.TXT"), "first");
  EXPECT_EQ(ReadAll("ZZLONG~2.TXT"), "newcomer");
}

TEST_F(DosDriveTest, NoPathReachesOutsideTheRoot) {
  root().Write("outside.txt", Bytes("secret"));
  root().MakeDir("outside_dir");
  root().Write("outside_dir/x.txt", Bytes("secret"));
  Put("inside.txt", "inside");
  Put("sub/here.txt", "here");
  fs::create_symlink(root().path() / "outside.txt", drive_ / "link.txt");
  fs::create_symlink(root().path() / "outside_dir", drive_ / "linkdir");
  // The links that stay inside are followed, so the drive cannot simply refuse links as such. The
  // broken one also points inside but has no target.
  fs::create_symlink(drive_ / "inside.txt", drive_ / "good.txt");
  fs::create_symlink("sub", drive_ / "gooddir");
  fs::create_symlink(drive_ / "nothing.txt", drive_ / "broken.txt");
  StartMachine();
  // Going up from the root stays at the root, so "..\outside.txt" is looked up as C:\outside.txt
  // and not found, while "..\inside.txt" opens. A bad link as the last part gives 2; as a folder
  // on the way it gives 3.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"..\\outside.txt", "<2>"},          {"\\..\\..\\outside.txt", "<2>"},
      {"sub\\..\\..\\outside.txt", "<2>"}, {"../../outside.txt", "<2>"},
      {"link.txt", "<2>"},                 {"linkdir\\x.txt", "<3>"},
      {"broken.txt", "<2>"},               {"good.txt", "inside"},
      {"gooddir\\here.txt", "here"},       {"..\\inside.txt", "inside"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ReadAll(path), expected) << path;

  EXPECT_EQ(DosChangeDir("linkdir"), DosPathNotFound);
  // Climbing too far is no error; it ends at the root.
  EXPECT_EQ(DosChangeDir("..\\..\\.."), DosOk);
  EXPECT_EQ(CurrentDir(), "C:\\");
  EXPECT_EQ(DosChangeDir("gooddir"), DosOk);
  // The current directory shows the link's own name, not SUB, where it leads.
  EXPECT_EQ(CurrentDir(), "C:\\GOODDIR");
}

// The drive reads links itself and walks their targets within the root, so every way a link
// can say "inside" is followed, and every way out (or round and round) is refused.
TEST_F(DosDriveTest, LinksAreWalkedByTheDriveWithinTheRoot) {
  root().Write("outside/x.txt", Bytes("secret"));
  // The name begins like that of the drive's folder, so comparing only the leading text of paths
  // would take it for a part of the drive.
  root().MakeDir("drivelike");
  Put("sub/deep/here.txt", "here");
  Put("top.txt", "top");
  const fs::path sub = drive_ / "sub";
  const std::vector<std::pair<std::string, fs::path>> links = {
      {"up.txt", "../top.txt"},                            // relative, climbing back to the root
      {"round.txt", "../../drive/top.txt"},                // out above the root and in again by its path
      {"abs.txt", drive_ / "sub" / "deep" / "here.txt"},   // absolute, inside
      {"chain.txt", "up.txt"},                             // a link to a link
      {"deeplink", "deep"},                                // a directory
      {"rootlink", ".."},                                  // the root itself
      {"viaother", "../../drivelike/../drive/top.txt"},    // out by another folder: refused
      {"outlink", "../../outside"},                        // out: refused
      {"loop1", "loop2"},                                  // a loop: refused
      {"loop2", "loop1"},
  };
  // The links lie in sub, so relative targets count from there: "../top.txt" is top.txt in the
  // root, and "../../drive/top.txt" goes one above the root and back in.
  for (const auto& [name, target] : links) fs::create_symlink(target, sub / name);
  StartMachine();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SUB\\UP.TXT", "top"},
      {"SUB\\ROUND.TXT", "top"},
      {"SUB\\ABS.TXT", "here"},
      {"SUB\\CHAIN.TXT", "top"},
      {"SUB\\DEEPLINK\\HERE.TXT", "here"},
      {"SUB\\ROOTLINK\\TOP.TXT", "top"},
      {"SUB\\ROOTLINK\\SUB\\DEEPLINK\\HERE.TXT", "here"},
      {"SUB\\VIAOTHER", "<2>"},
      {"SUB\\OUTLINK\\X.TXT", "<3>"},
      {"SUB\\LOOP1", "<2>"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ReadAll(path), expected) << path;
  // ".." leaves the directory named, not the one the link led to.
  ASSERT_EQ(DosChangeDir("SUB\\DEEPLINK"), DosOk);
  EXPECT_EQ(ReadAll("HERE.TXT"), "here");
  EXPECT_EQ(ReadAll("..\\UP.TXT"), "top");
  // The host path keeps "deeplink" as well; it is not resolved to "deep".
  EXPECT_EQ(machine().dos().HostCurrentDir(), (fs::canonical(drive_) / "sub" / "deeplink").string());
}

// The host's start file is found by its host name in the start directory and known by the DOS
// name the list shows; one the drive does not list stops the mount with the reason.
TEST_F(DosDriveTest, StartFileIsKnownByItsDosNameOrRefusedWithTheReason) {
  Put("Photos/Long Sunset Name.pcx", "long");
  Put("Photos/sunset.pcx", "short");
  Put("inside.pcx", "inside");
  root().Write("outside.pcx", Bytes("secret"));
  fs::create_symlink(drive_ / "inside.pcx", drive_ / "Photos" / "link.pcx");
  fs::create_symlink(root().path() / "outside.pcx", drive_ / "Photos" / "out.pcx");
  fs::create_symlink("nothing.pcx", drive_ / "Photos" / "broken.pcx");
  // A plain open of a FIFO for reading waits for a writer, so a mount that went as far as opening
  // it would hang here.
  ASSERT_EQ(::mkfifo((drive_ / "Photos" / "pipe.pcx").c_str(), 0644), 0);
  config().start_dir = (drive_ / "Photos").string();
  struct Case {
    const char* host_name;
    const char* entry;  // "" when the mount is refused
    const char* reason;
  };
  // A link that stays inside is known by its own name, LINK.PCX, and not by that of its target.
  const Case cases[] = {
      {"sunset.pcx", "SUNSET.PCX", ""},
      {"Long Sunset Name.pcx", "LONGSU~1.PCX", ""},
      {"link.pcx", "LINK.PCX", ""},
      {"out.pcx", "", "is a link that leads outside drive C: or nowhere"},
      {"broken.pcx", "", "is a link that leads outside drive C: or nowhere"},
      {"pipe.pcx", "", "is a FIFO"},
      {"gone.pcx", "", "cannot be looked at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_name);
    // The start file is a bare host name, looked up in the start directory set above.
    MachineConfig with_file = config();
    with_file.start_file = c.host_name;
    if (*c.entry != '\0') {
      // The machine lives for one round only, so it is gone before the next case and before the
      // fixture starts its own.
      Machine machine(with_file, nullptr);
      EXPECT_EQ(machine.dos().StartEntry(), c.entry);
      EXPECT_EQ(machine.dos().StartEntryPath(), std::string("C:\\PHOTOS\\") + c.entry);
      continue;
    }
    try {
      Machine machine(with_file, nullptr);
      // Reached only when the constructor did not throw, which is the failure in this branch.
      ADD_FAILURE() << "mounted";
    } catch (const std::runtime_error& refused) {
      // Only parts of the message are compared: the reason, and the host name so that the user can
      // tell which file was meant.
      EXPECT_NE(std::string(refused.what()).find(c.reason), std::string::npos) << refused.what();
      EXPECT_NE(std::string(refused.what()).find(c.host_name), std::string::npos) << refused.what();
    }
  }
  // With no start file set, the mount succeeds and both names are empty.
  StartMachine();
  EXPECT_EQ(machine().dos().StartEntry(), "");
  EXPECT_EQ(machine().dos().StartEntryPath(), "");
}

TEST_F(DosDriveTest, OpenErrorsFollowDos) {
  Put("file.txt", "x");
  root().MakeDir("drive/sub");
  StartMachine();
  struct Case {
    const char* path;
    uint8_t access;
    uint16_t result;
  };
  // A directory, even the root reached as "sub\..", is access denied. Wildcards, a second dot and
  // an empty path count as path not found, and so does another drive, which DosChangeDir reports
  // as an invalid drive. Access 3 is refused, while 0x40 on top of a valid access is let through.
  const std::vector<Case> cases = {
      {"missing.txt", AccessRead, DosFileNotFound},    {"nodir\\file.txt", AccessRead, DosPathNotFound},
      {"file.txt\\x", AccessRead, DosPathNotFound},    {"sub", AccessRead, DosAccessDenied},
      {"C:\\", AccessRead, DosAccessDenied},           {"sub\\..", AccessRead, DosAccessDenied},
      {"A:\\file.txt", AccessRead, DosPathNotFound},   {"*.txt", AccessRead, DosPathNotFound},
      {"a.b.c", AccessRead, DosPathNotFound},          {"", AccessRead, DosPathNotFound},
      {"file.txt", 3, DosInvalidAccess},               {"file.txt", 0x40 | AccessReadWrite, DosOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    uint16_t handle = 0;
    EXPECT_EQ(DosOpen(c.path, c.access, handle), c.result);
    // Only a successful open gives a handle to close.
    if (c.result == DosOk) {
      EXPECT_EQ(DosClose(handle), DosOk);
    }
  }
  // The failed opens must not have used up a handle either.
  EXPECT_EQ(machine().dos().OpenFileCount(), 0u);
}

TEST_F(DosDriveTest, ReadOnlyFileOpensInEveryAccessModeAndStaysUnchanged) {
  const fs::path file = Put("locked.fli", "do not touch");
  ::chmod(file.c_str(), 0444);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  StartMachine();

  // The drive opens the file for writing although the host forbids it, and a handle opened with
  // AccessWrite can still be read.
  for (const uint8_t access : {AccessRead, AccessWrite, AccessReadWrite}) {
    SCOPED_TRACE(int{access});
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("LOCKED.FLI", access, handle), DosOk);
    uint8_t first = 0;
    uint16_t got = 0;
    EXPECT_EQ(DosRead(handle, &first, 1, got), DosOk);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(first, 'd');
    EXPECT_EQ(DosClose(handle), DosOk);
  }

  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(ReadFileBytes(file), Bytes("do not touch"));
  // Mode, size and modification time down to the nanosecond must match, so a changed permission or
  // a rewrite with the same bytes would show as well.
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(DosDriveTest, WritesTruncatesAndCreatesAreRefusedAsOnAWriteProtectedDisk) {
  const fs::path file = Put("open.pcx", "content");
  StartMachine();
  uint16_t handle = 0;
  // Asking for write access succeeds; the refusal comes only with the write itself.
  ASSERT_EQ(DosOpen("OPEN.PCX", AccessReadWrite, handle), DosOk);
  const uint8_t bytes[] = {'X', 'Y'};
  for (const uint16_t count : {uint16_t{2}, uint16_t{0}}) {  // a write of 0 bytes truncates
    SCOPED_TRACE(count);
    // Starts at 7 so that the 0 below proves the call set it.
    uint16_t written = 7;
    EXPECT_EQ(DosWrite(handle, bytes, count, written), DosWriteProtected);
    EXPECT_EQ(written, 0);
  }
  EXPECT_EQ(DosClose(handle), DosOk);
  uint16_t written = 0;
  // A closed handle is reported as such, ahead of the write protection.
  EXPECT_EQ(DosWrite(handle, bytes, 2, written), DosInvalidHandle);
  // One name exists and one does not: creating must neither empty the first nor make the second.
  for (const char* name : {"OPEN.PCX", "NEW.PCX"}) {
    SCOPED_TRACE(name);
    uint16_t created = 0;
    EXPECT_EQ(DosCreate(name, created), DosWriteProtected);
  }
  EXPECT_EQ(machine().dos().OpenFileCount(), 0u);
  EXPECT_EQ(ReadFileBytes(file), Bytes("content"));
  // Both spellings are looked for, since on the host they are two different files.
  EXPECT_FALSE(fs::exists(drive_ / "NEW.PCX"));
  EXPECT_FALSE(fs::exists(drive_ / "new.pcx"));
}

// As root every permission bit is passed over, so the refusal is tried as an ordinary user.
TEST_F(DosDriveTest, AFileThatMayNotBeReadFailsTheOpenWithAccessDenied) {
  // The file ends up with mode 0200, which lets nobody read it, while the folders above it are
  // opened to everyone, so that the refusal can come only from the file.
  const fs::path file = Put("sealed.pcx", "secret");
  ::chmod(root().path().c_str(), 0755);
  ::chmod(drive_.c_str(), 0755);
  ::chmod(file.c_str(), 0200);
  const int verdict = testing_support::RunUnprivileged([&] {
    StartMachine();
    int failures = 0;
    for (const uint8_t access : {AccessRead, AccessWrite, AccessReadWrite}) {
      uint16_t handle = 0;
      // Each wrong result adds one, and the count comes back as the verdict, so 0 means that all
      // three access modes were denied, AccessWrite included.
      failures += DosOpen("SEALED.PCX", access, handle) != DosAccessDenied;
    }
    return failures;
  });
  EXPECT_EQ(verdict, 0);
}

TEST_F(DosDriveTest, WritableFileOpensForReadAndWriteButIsNeverWritten) {
  const fs::path file = Put("open.pcx", "content");
  StartMachine();
  uint16_t handle = 0;
  // Opening with write access and closing again must not truncate or touch the file, even where
  // the host would allow it.
  ASSERT_EQ(DosOpen("OPEN.PCX", AccessReadWrite, handle), DosOk);
  EXPECT_EQ(DosClose(handle), DosOk);
  EXPECT_EQ(ReadFileBytes(file), Bytes("content"));
}

TEST_F(DosDriveTest, HandlesRunOutAtFifteenAndBadHandlesAreRefused) {
  Put("f.txt", "0123456789");
  StartMachine();
  std::vector<uint16_t> handles;
  for (size_t i = 0; i < DosDrive::kMaxOpenFiles; ++i) {
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("F.TXT", AccessRead, handle), DosOk);
    handles.push_back(handle);
  }
  uint16_t extra = 0;
  EXPECT_EQ(DosOpen("F.TXT", AccessRead, extra), DosTooManyOpenFiles);
  // The full table is reported before the name is looked up, so even a missing file gives this
  // error.
  EXPECT_EQ(DosOpen("MISSING", AccessRead, extra), DosTooManyOpenFiles);
  EXPECT_EQ(DosClose(handles.back()), DosOk);
  EXPECT_EQ(DosOpen("F.TXT", AccessRead, extra), DosOk);
  // A freed handle is given out again.
  EXPECT_EQ(extra, handles.back());

  // The table is full again at this point, so 4 and 20 are refused because they lie outside the
  // numbers given to files, not because a slot happens to be free.
  for (const uint16_t bad : {uint16_t{0}, uint16_t{4}, uint16_t{20}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(bad);
    uint8_t byte = 0;
    uint16_t got = 0;
    uint32_t value = 0;
    EXPECT_EQ(DosRead(bad, &byte, 1, got), DosInvalidHandle);
    EXPECT_EQ(DosSeek(bad, 0), DosInvalidHandle);
    EXPECT_EQ(DosTell(bad, value), DosInvalidHandle);
    EXPECT_EQ(DosFileSize(bad, value), DosInvalidHandle);
    EXPECT_EQ(DosClose(bad), DosInvalidHandle);
  }
  EXPECT_EQ(DosClose(handles.front()), DosOk);
  // The second close of a handle fails instead of passing unnoticed.
  EXPECT_EQ(DosClose(handles.front()), DosInvalidHandle);
}

TEST_F(DosDriveTest, ReadSeekTellAndSize) {
  Put("digits.txt", "0123456789");
  StartMachine();
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("DIGITS.TXT", AccessRead, handle), DosOk);
  uint32_t value = 0;
  EXPECT_EQ(DosFileSize(handle, value), DosOk);
  EXPECT_EQ(value, 10u);

  char buffer[16] = {};
  uint16_t got = 0;
  // From 7, a read of 16 gets the last 3 bytes and still counts as a success. The position moves
  // by the 3 bytes read, to 10, not by the 16 asked for.
  ASSERT_EQ(DosSeek(handle, 7), DosOk);
  EXPECT_EQ(DosRead(handle, buffer, 16, got), DosOk);
  EXPECT_EQ(std::string(buffer, got), "789");
  EXPECT_EQ(DosTell(handle, value), DosOk);
  EXPECT_EQ(value, 10u);

  // Past the end is allowed; a read there gets nothing.
  ASSERT_EQ(DosSeek(handle, 1000), DosOk);
  EXPECT_EQ(DosRead(handle, buffer, 16, got), DosOk);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(DosTell(handle, value), DosOk);
  // The read that got nothing leaves the position where the seek put it.
  EXPECT_EQ(value, 1000u);
  EXPECT_EQ(DosClose(handle), DosOk);
}

// Reads of every size from every place, small ones served from what was read ahead and large
// ones straight from the file, on two handles of one file at once: each gets the file's bytes
// at its own position, and its position moves by what it got.
TEST_F(DosDriveTest, ReadsFromAnyPositionGetTheFilesBytes) {
  std::vector<uint8_t> bytes(100'000);
  // A fixed seed makes the same steps in every run, so the step number in a failure message can be
  // reproduced.
  std::mt19937 random(25);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  root().Write("drive/noise.bin", bytes);
  StartMachine();
  uint16_t handles[2] = {};
  uint64_t positions[2] = {0, 0};
  ASSERT_EQ(DosOpen("NOISE.BIN", AccessRead, handles[0]), DosOk);
  ASSERT_EQ(DosOpen("NOISE.BIN", AccessRead, handles[1]), DosOk);
  // The largest count a 16-bit read can ask for.
  std::vector<uint8_t> buffer(65'535);
  for (int step = 0; step < 2'000; ++step) {
    const int h = static_cast<int>(random() % 2);
    const uint32_t choice = random() % 10;
    // About one step in ten is a seek. Of the reads, one kind goes up to 65,535 bytes, one below
    // 20,000 and the rest below 300, so that small and large ones alternate on both handles.
    if (choice == 0) {
      positions[h] = random() % 110'000;  // now and then past the end
      ASSERT_EQ(DosSeek(handles[h], static_cast<uint32_t>(positions[h])), DosOk);
      continue;
    }
    const uint16_t count = choice == 1 ? static_cast<uint16_t>(random() % 65'536)
                                       : static_cast<uint16_t>(random() % (choice == 2 ? 20'000 : 300));
    uint16_t got = 0;
    ASSERT_EQ(DosRead(handles[h], buffer.data(), count, got), DosOk);
    // The smaller of the count and what is left in the file. At 99,900, a read of 300 gets 100;
    // the inner minimum makes the rest 0 past the end instead of wrapping below zero.
    const uint64_t expected = std::min<uint64_t>(count, bytes.size() - std::min<uint64_t>(positions[h], bytes.size()));
    ASSERT_EQ(got, expected) << step;
    ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, bytes.begin() + static_cast<long>(positions[h])))
        << step;
    positions[h] += got;
    uint32_t told = 0;
    ASSERT_EQ(DosTell(handles[h], told), DosOk);
    ASSERT_EQ(told, positions[h]) << step;
  }
  EXPECT_EQ(DosClose(handles[0]), DosOk);
  EXPECT_EQ(DosClose(handles[1]), DosOk);
}

TEST_F(DosDriveTest, OnlyTheFirst79CharactersOfAPathCountAndANulEndsIt) {
  Put("ab", "ab");
  Put("a", "a");
  StartMachine();
  // 77 separators and "AB" make 79 characters: what follows is cut off.
  EXPECT_EQ(ReadAll(std::string(77, '\\') + "AB" + "CDEF"), "ab");
  // One separator more and the cut falls inside the name.
  EXPECT_EQ(ReadAll(std::string(78, '\\') + "AB"), "a");
  // The length is given because a string built from the literal alone would already stop at the
  // NUL and never bring it to the drive.
  EXPECT_EQ(ReadAll(std::string("AB\0CD", 5)), "ab");
}

TEST_F(DosDriveTest, ChangeDirAndCurrentDir) {
  root().MakeDir("drive/Photos/Summer Holiday");
  Put("readme.txt", "r");
  StartMachine();
  struct Case {
    const char* path;
    uint16_t result;
    const char* current_after;
  };
  // The order matters: a case starts in the directory the one before it left. A refused change
  // keeps the current directory, and a backslash at the end is dropped from the name shown.
  const std::vector<Case> cases = {
      {"photos", DosOk, "C:\\PHOTOS"},
      {"summer~1", DosOk, "C:\\PHOTOS\\SUMMER~1"},
      {"..", DosOk, "C:\\PHOTOS"},
      {"\\", DosOk, "C:\\"},
      {"C:\\PHOTOS\\SUMMER~1\\", DosOk, "C:\\PHOTOS\\SUMMER~1"},
      {"..\\..\\..\\..", DosOk, "C:\\"},
      {"nowhere", DosPathNotFound, "C:\\"},
      {"readme.txt", DosPathNotFound, "C:\\"},
      {"A:\\", DosInvalidDrive, "C:\\"},
      {"", DosPathNotFound, "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DosChangeDir(c.path), c.result);
    EXPECT_EQ(CurrentDir(), c.current_after);
  }
  // Leaves the root first, so that the relative path really has a folder to climb out of.
  ASSERT_EQ(DosChangeDir("photos"), DosOk);
  EXPECT_EQ(ReadAll("..\\README.TXT"), "r");
}

TEST_F(DosDriveTest, TraceShowsOpensClosesAndChangesOfDirectory) {
  Put("f.txt", "x");
  StartMachine();
  uint16_t handle = 0;
  DosOpen("nope.txt", AccessReadWrite, handle);
  ASSERT_EQ(DosOpen("c:\\f.txt", AccessReadWrite, handle), DosOk);
  DosClose(handle);
  // The handle is already closed, so the trace has no path for it and shows "" with result 6.
  DosClose(handle);
  DosChangeDir("nowhere");
  // Paths appear as the program gave them, in lower case and with the backslash doubled for JSON.
  // A close shows the path its handle was opened with.
  const std::vector<std::string> expected = {
      R"("ev":"open","path":"nope.txt","result":2})",
      R"("ev":"open","path":"c:\\f.txt","result":0})",
      R"("ev":"close","path":"c:\\f.txt","result":0})",
      R"("ev":"close","path":"","result":6})",
      R"("ev":"chdir","path":"nowhere","result":3})",
  };
  const std::vector<std::string> lines = DriveTrace();
  // Stops the test on a wrong count, so the loop below cannot index past either list.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // What stands before the event in a line is not compared, but the closing brace in the
    // expected text makes sure that nothing follows the result.
    EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
  }
}

}  // namespace
