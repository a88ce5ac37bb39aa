#pragma once
// What --export-tree tells as it runs. On a terminal (standard error is one): one line, drawn
// again in place, with the files and bytes done of all, the rate, the time left and the file
// last started; a file refused or failed is told on a line of its own above it. Elsewhere (a
// pipe, a file): only what is refused or failed and what went wrong, or with --verbose a line
// for every file. At the end, on standard output, a summary: exported, skipped as already done,
// refused with the reasons grouped, failed.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "host/tree/tree_worker.h"

namespace host {

class TreeProgress {
 public:
  explicit TreeProgress(bool verbose);
  TreeProgress(const TreeProgress&) = delete;
  TreeProgress& operator=(const TreeProgress&) = delete;

  void Begin(size_t files, uint64_t bytes);
  void Skipped(const std::string& path, uint64_t size);
  void Started(const std::string& path);
  void Finished(const std::string& path, uint64_t size, const TreeResult& result);
  // Something that went wrong beside the files (a folder that cannot be read).
  void Problem(const std::string& text);
  void Tick();
  void End(bool stopped);
  size_t Failures() const { return failed_; }

  // A reason with its numbers and quoted names taken out, so that reasons of one kind group.
  static std::string ReasonGroup(const std::string& reason);

 private:
  void Say(const std::string& line);
  void Draw(bool force);
  std::string Line() const;

  bool terminal_;
  bool verbose_;
  bool drawn_ = false;
  size_t files_ = 0, done_ = 0, exported_ = 0, skipped_ = 0, refused_ = 0, failed_ = 0;
  uint64_t bytes_ = 0, bytes_done_ = 0, bytes_worked_ = 0;
  std::string current_;
  std::map<std::string, size_t> refusals_, failures_;
  std::chrono::steady_clock::time_point start_, last_draw_;
};

}  // namespace host
