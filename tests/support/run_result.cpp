/*
 * Parses JSON text into a tree by recursive descent and builds on that to read trace files and
 * look up single fields. Each trace line is parsed on its own, and its time and event name are
 * copied out of the tree for quick filtering. Running a program captures only its status and
 * standard error; the trace has to be filled in before events can be selected from it.
 */
#include "support/run_result.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace testing_support {

namespace {

// Failed lookups return a reference to this one, so chained lookups need no checks: a missing step
// yields Null, number 0 and empty text.
const Json kNull;

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Only blanks may follow the value, so "1 2" is refused. On failure, out may hold a partly built
  // tree.
  bool Parse(Json& out) {
    if (!Value(out)) return false;
    Blanks();
    return pos_ == text_.size();
  }

 private:
  void Blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool Take(char c) {
    Blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c == '\\' && pos_ < text_.size()) {
        c = text_[pos_++];
        if (c == 'n') c = '\n';
        if (c == 't') c = '\t';
        if (c == 'u' && pos_ + 4 <= text_.size()) {
          const std::string digits(text_.substr(pos_, 4));
          const auto code = static_cast<unsigned>(std::strtoul(digits.c_str(), nullptr, 16));
          pos_ += 4;
          c = code < 0x80 ? static_cast<char>(code) : '?';
        }
      }
      out += c;
    }
    return Take('"');
  }
  bool Value(Json& out) {
    Blanks();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '"') {
      out.kind = Json::Kind::String;
      return String(out.text);
    }
    if (c == '[') {
      ++pos_;
      out.kind = Json::Kind::Array;
      if (Take(']')) return true;
      do {
        // Parsed in place; nested values grow their own vectors, so this reference holds until the
        // call returns.
        out.items.emplace_back();
        if (!Value(out.items.back())) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '{') {
      ++pos_;
      out.kind = Json::Kind::Object;
      if (Take('}')) return true;
      do {
        std::string key;
        if (!String(key) || !Take(':')) return false;
        if (!Value(out.members[key])) return false;
      } while (Take(','));
      return Take('}');
    }
    // Leaves out untouched, relying on a new Json being Null already.
    if (text_.substr(pos_, 4) == "null") {
      pos_ += 4;
      return true;
    }
    if (text_.substr(pos_, 4) == "true" || text_.substr(pos_, 5) == "false") {
      out.kind = Json::Kind::Number;
      // Booleans are kept as Number 1 or 0, which lets Field return them as "true" or "false".
      out.number = text_[pos_] == 't' ? 1 : 0;
      out.text = text_[pos_] == 't' ? "true" : "false";
      pos_ += out.text.size();
      return true;
    }
    // strtod needs a terminated string, which a view does not promise, so up to 40 characters are
    // copied. The text keeps the spelling: "1.50" stays "1.50" beside the number 1.5.
    const std::string rest(text_.substr(pos_, 40));
    char* end = nullptr;
    out.number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return false;
    out.kind = Json::Kind::Number;
    out.text = rest.substr(0, static_cast<size_t>(end - rest.c_str()));
    pos_ += out.text.size();
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  const auto it = members.find(key);
  return it == members.end() ? kNull : it->second;
}

const Json& Json::operator[](size_t index) const { return index < items.size() ? items[index] : kNull; }

bool ParseJson(std::string_view text, Json& out) { return JsonParser(text).Parse(out); }

std::vector<TraceEvent> ReadTrace(const std::filesystem::path& path) {
  std::vector<TraceEvent> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    TraceEvent event;
    if (!ParseJson(line, event.fields)) {
      ADD_FAILURE() << "trace line is not JSON: " << line;
      // The test is marked failed but reading goes on, so later events are still returned.
      continue;
    }
    event.t = event.fields["t"].number;
    event.ev = event.fields["ev"].text;
    event.line = std::move(line);
    events.push_back(std::move(event));
  }
  return events;
}

namespace {

std::string FieldOf(const Json& object, std::string_view name) {
  const Json& field = object[std::string(name)];
  // Null, arrays and objects give "", the same as a field that is absent.
  return field.kind == Json::Kind::String || field.kind == Json::Kind::Number ? field.text : std::string();
}

}  // namespace

std::string Field(const TraceEvent& event, std::string_view name) { return FieldOf(event.fields, name); }

std::string Field(std::string_view json, std::string_view name) {
  Json object;
  return ParseJson(json, object) ? FieldOf(object, name) : std::string();
}

RunResult RunKeepingErrors(const std::function<int()>& run) {
  RunResult result;
  testing::internal::CaptureStderr();
  result.status = run();
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

std::vector<TraceEvent> RunResult::Events(std::string_view ev) const {
  std::vector<TraceEvent> out;
  for (const TraceEvent& event : trace) {
    if (event.ev == ev) out.push_back(event);
  }
  return out;
}

}  // namespace testing_support
