#pragma once
// What a whole-program run leaves that tests read back: its exit status, its standard error
// and its trace, one JSON object a line. Just enough JSON for the trace and the state dump.
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct Json {
  enum class Kind { Null, Number, String, Array, Object } kind = Kind::Null;
  double number = 0;
  // A string's text; a number or true/false as written.
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t index) const;
  int Int() const { return static_cast<int>(number); }
};
bool ParseJson(std::string_view text, Json& out);

// One line of a trace: its time, its event, its fields, and the line as it was written.
struct TraceEvent {
  double t = 0;
  std::string ev;
  Json fields;
  std::string line;

  bool operator==(const TraceEvent& other) const { return line == other.line; }
};
// A failed comparison shows the line.
inline void PrintTo(const TraceEvent& event, std::ostream* out) { *out << event.line; }
// Every line of a trace file; a line that is not JSON is a failure of the test.
std::vector<TraceEvent> ReadTrace(const std::filesystem::path& path);

// A number or string field as written ("" when it is not there): of a trace line, or of the
// one JSON object of a text.
std::string Field(const TraceEvent& event, std::string_view name);
std::string Field(std::string_view json, std::string_view name);

struct RunResult {
  int status = -1;
  std::string errors;  // standard error of the run
  std::vector<TraceEvent> trace;

  std::vector<TraceEvent> Events(std::string_view ev) const;
  size_t Count(std::string_view ev) const { return Events(ev).size(); }
};

// Calls run, which returns the exit status of what it ran, with standard error kept as the
// result's errors; the trace is the caller's to read.
RunResult RunKeepingErrors(const std::function<int()>& run);

}  // namespace testing_support
