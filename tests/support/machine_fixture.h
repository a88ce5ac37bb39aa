#pragma once
// A machine for one test: a fresh temporary directory as drive C:, a virtual clock, the test
// host, and the machine made current for the program-facing platform calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/test_host.h"

namespace testing_support {

// A temporary directory that is removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (parents made as needed) and returns its host path.
  std::filesystem::path Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  std::filesystem::path MakeDir(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

class MachineTest : public ::testing::Test {
 protected:
  // Starts the machine; tests that need files in the drive write them into root() first.
  void StartMachine(platform::DisplayClass display = platform::DisplayClass::Vga, uint32_t heap_kb = 512);
  void TearDown() override;

  platform::Machine& machine() { return *machine_; }
  TestHost& host() { return host_; }
  const TempDir& root() const { return root_; }
  platform::MachineConfig& config() { return config_; }

 private:
  TempDir root_;
  TestHost host_;
  platform::MachineConfig config_;
  int trace_fd_ = -1;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::MachineScope> scope_;
};

// Sets a video mode through the video BIOS, as the program does; the current machine's adapter
// may refuse it, as a BIOS does.
void SetVideoMode(uint8_t mode);

// Runs body in a child process that has given up root's powers (user and group 65534) when the
// tests run as root, so that what an ordinary user may not read can be tried. Returns what
// body returned, or -1 when the child could not run it.
int RunUnprivileged(const std::function<int()>& body);

// The corpus of third-party files: $RETROVIEW_CORPUS, else ../shared/corpus beside the repository.
std::filesystem::path CorpusDir();
// The folder that holds the corpus (../shared as a rule).
std::filesystem::path SharedDir();
// Empty when the corpus is there; else one line that says what is missing and how to name it.
std::string CorpusMissing();
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
// Makes or replaces a file with these bytes, the folders it is in made first.
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The whole of a file as text; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& path);
// The corpus's fli/FRAMES.sha256: for each file, the hashes of its pictures 1 to N + 1 (the last
// the ring frame), each the SHA-256 of the picture's 6-bit colour values.
std::map<std::string, std::vector<std::string>> CorpusFrameHashes();
// The built retroview program of this build (RETROVIEW_BIN names its folder when set).
std::filesystem::path ProgramPath();

}  // namespace testing_support

// A clone on its own has no corpus beside it: a test that reads it is skipped then, saying why.
#define RETROVIEW_NEED_CORPUS()                                                       \
  if (const std::string corpus_missing = ::testing_support::CorpusMissing(); !corpus_missing.empty()) \
  GTEST_SKIP() << corpus_missing
