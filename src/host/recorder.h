#pragma once
// Recording of the headless host: a numbered PNG at the start of every vertical retrace at which
// something visible changed since the last picture, each listed with its machine time in
// index.tsv.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/machine.h"

namespace host {

class Recorder {
 public:
  Recorder() = default;
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts a recording into dir (made if missing); a recording already running is stopped
  // first. Pictures are numbered from 000001 and index.tsv starts afresh.
  bool Start(platform::Machine& machine, const std::string& dir, std::string* error);
  bool Active() const { return index_ != nullptr; }
  // A retrace started at at_ns: a picture when anything visible changed since the last one.
  bool AtRetrace(platform::Machine& machine, int64_t at_ns, std::string* error);
  // Stops, with a last picture of now when anything changed since the last one.
  bool Stop(platform::Machine& machine, std::string* error);

 private:
  bool PictureIfChanged(platform::Machine& machine, int64_t at_ns, std::string* error);
  void Close();

  std::string dir_;
  std::FILE* index_ = nullptr;
  int pictures_ = 0;
  std::optional<uint64_t> last_fingerprint_;  // none before the first picture
};

}  // namespace host
