#pragma once
// A machine for a benchmark: a scratch directory of its own as drive C:, a virtual clock, no
// host, and the machine made current. The benchmark starts the modules it measures.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/machine.h"

namespace bench {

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

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::MachineScope> scope_;
};

}  // namespace bench
