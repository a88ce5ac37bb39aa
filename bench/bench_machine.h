#pragma once
// A machine for a benchmark: a scratch directory of its own as drive C:, a virtual clock, no
// host, and the machine made current. The benchmark starts the modules it measures.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/machine.h"

namespace bench {

// The corpus of third-party files: $RETROVIEW_CORPUS, else ../shared/corpus beside the repository.
inline std::filesystem::path CorpusDir() {
  if (const char* env = std::getenv("RETROVIEW_CORPUS"); env != nullptr && *env != '\0') return env;
  // This header's name may come through another include folder ("tools/../bench/...").
  const std::filesystem::path here = std::filesystem::path(__FILE__).lexically_normal();
  return here.parent_path().parent_path().parent_path() / "shared" / "corpus";
}

class BenchMachine {
 public:
  explicit BenchMachine(const std::string& tag) {
    root_ = std::filesystem::temp_directory_path() /
            ("retroview-" + tag + "-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root_);
    platform::MachineConfig config;
    config.root = root_.string();
    config.start_dir = root_.string();
    machine_ = std::make_unique<platform::Machine>(config, nullptr);
    scope_ = std::make_unique<platform::MachineScope>(*machine_);
  }
  ~BenchMachine() {
    scope_.reset();
    machine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;

  const std::filesystem::path& root() const { return root_; }
  platform::Machine& machine() { return *machine_; }

  // Copies the corpus file kind/name to drive C:, made writable by its owner;
  // false when the corpus lacks it.
  bool AddCorpusFile(const std::string& kind, const std::string& name) {
    const std::filesystem::path source = CorpusDir() / kind / name;
    if (!std::filesystem::exists(source)) return false;
    std::filesystem::copy_file(source, root_ / name);
    std::filesystem::permissions(root_ / name, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    return true;
  }

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::MachineScope> scope_;
};

}  // namespace bench
