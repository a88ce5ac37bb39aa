#pragma once
// Machine events as JSON lines: {"t": machine ms, "ev": name, ...fields}. Tests read it to see
// what the program did without scraping pictures.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/output_file.h"

namespace platform {

struct TraceField {
  std::string_view name;
  std::variant<int64_t, std::string_view> value;

  TraceField(std::string_view n, int64_t v) : name(n), value(v) {}
  TraceField(std::string_view n, int v) : name(n), value(int64_t{v}) {}
  TraceField(std::string_view n, unsigned v) : name(n), value(int64_t{v}) {}
  TraceField(std::string_view n, std::string_view v) : name(n), value(v) {}
  TraceField(std::string_view n, const char* v) : name(n), value(std::string_view(v)) {}
  TraceField(std::string_view n, const std::string& v) : name(n), value(std::string_view(v)) {}
};

class Trace {
 public:
  Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Opens the trace file (a new file, which takes the name when the trace closes); false when
  // it cannot be, with the reason kept in OpenError().
  bool Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& OpenError() const { return open_error_; }

  // Each event goes out as a whole line at once, so a trace read while the program runs (one
  // written to /dev/fd/N or /dev/stdout) ends with a whole event. After a failed write nothing
  // more is written; Close reports it.
  void Emit(int64_t now_ns, std::string_view event, std::initializer_list<TraceField> fields = {});

  // Closes the trace and puts it in place of any file of its name: a run stopped by a signal
  // (the orderly stop of the first SIGINT, SIGTERM or SIGHUP) keeps its trace too, as every event
  // in it is whole. False with the first write failure, or the close's own, in *error, the old
  // file left as it was; true when no trace was open. A trace never closed goes with the
  // machine, and no file takes its name.
  bool Close(std::string* error);

 private:
  OutputFile file_;
  std::string open_error_;
};

// JSON string escaping, shared with the headless host's state dump.
std::string JsonEscape(std::string_view text);

}  // namespace platform
