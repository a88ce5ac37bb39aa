#include "e2e/views_harness.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/headless_host.h"
#include "host/options.h"
#include "host/run.h"
#include "host/script.h"
#include "platform/resident/voice_driver_resident.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime_state.h"
#include "viewer/viewer.h"
#include "voice/voice_driver.h"

namespace views {

// ---- pictures ----

uint32_t Image::At(int x, int y) const {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

Image ReadPng(const fs::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Image image;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return image;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) return Image{};
  return image;
}

// ---- JSON ----

namespace {

const Json kNull;

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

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
          const unsigned code = static_cast<unsigned>(std::strtoul(std::string(text_.substr(pos_, 4)).c_str(), nullptr, 16));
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
    if (text_.substr(pos_, 4) == "null") {
      pos_ += 4;
      return true;
    }
    if (text_.substr(pos_, 4) == "true" || text_.substr(pos_, 5) == "false") {
      out.kind = Json::Kind::Number;
      out.number = text_[pos_] == 't' ? 1 : 0;
      pos_ += text_[pos_] == 't' ? 4 : 5;
      return true;
    }
    const std::string rest(text_.substr(pos_, 40));
    char* end = nullptr;
    out.number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return false;
    out.kind = Json::Kind::Number;
    pos_ += static_cast<size_t>(end - rest.c_str());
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

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- runs ----

std::vector<TraceEvent> RunResult::Events(std::string_view ev) const {
  std::vector<TraceEvent> out;
  for (const TraceEvent& event : trace) {
    if (event.ev == ev) out.push_back(event);
  }
  return out;
}

ViewerSession::ViewerSession() : temp_(std::make_unique<testing_support::TempDir>()) {
  drive_ = temp_->MakeDir("drive");
  out_ = temp_->MakeDir("out");
}

fs::path ViewerSession::AddFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  const fs::path path = drive_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

fs::path ViewerSession::AddFileFrom(const std::string& relative, const fs::path& source) const {
  return AddFile(relative, testing_support::ReadFileBytes(source));
}

namespace {

std::string WithOutputFolder(const std::string& script, const fs::path& out) {
  std::string result;
  for (const char c : script) {
    if (c == '@') {
      result += out.string();
    } else {
      result += c;
    }
  }
  return result;
}

std::vector<TraceEvent> ParseTrace(const fs::path& path) {
  std::vector<TraceEvent> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    TraceEvent event;
    if (!ParseJson(line, event.fields)) {
      ADD_FAILURE() << "trace line is not JSON: " << line;
      continue;
    }
    event.t = event.fields["t"].number;
    event.ev = event.fields["ev"].text;
    events.push_back(std::move(event));
  }
  return events;
}

}  // namespace

// The same road as `retroview --host headless`: options made into a machine, the script read
// in full, the viewer run on the headless host, the report line repeated on standard error.
// Done here rather than through RunHeadlessWith so the program's heap can be looked at when
// the program has ended.
RunResult ViewerSession::Run(const std::string& script, const RunSettings& settings) const {
  const fs::path script_path = out_ / "script.txt";
  std::ofstream(script_path, std::ios::binary | std::ios::trunc) << WithOutputFolder(script, out_);
  const fs::path trace_path = out_ / "trace.jsonl";

  host::Options options;
  options.host = host::HostKind::Headless;
  options.display = settings.display;
  options.heap_kb = settings.heap_kb;
  options.loops = settings.loops;
  options.speed = settings.speed;
  options.sound = settings.sound;
  options.start_dir = (drive_ / settings.start).string();
  if (!settings.start.empty()) options.root = drive_.string();
  options.script = script_path.string();
  options.trace = trace_path.string();

  RunResult result;
  platform::MachineConfig config;
  std::string error;
  testing::internal::CaptureStderr();
  host::Script parsed;
  if (!host::MakeMachineConfig(options, host::HostKind::Headless, config, &error) ||
      !host::LoadScript(options.script, parsed, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    result.status = 2;
  } else {
    host::HeadlessHost headless(std::move(parsed));
    std::string report;
    result.status = host::RunWithHost(config, headless, viewer::Main, &report, [&](platform::Machine& machine) {
      headless.FinishAfterProgram(machine);
      result.heap_blocks_after = machine.runtime().heap().LiveBlocks();
      if (const platform::ResidentVoiceDriver* driver = machine.voice_driver()) {
        result.voice_calls = driver->Calls();
        result.voice_call_count = driver->CallCount();
        result.voice_kept_bytes = driver->KeptBytes();
      }
      result.voice_status_after = voice::Voice.VoiceStatus;
    });
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
    if (result.status == 0 && headless.OutputFailureStatus() != 0) result.status = headless.OutputFailureStatus();
  }
  result.errors = testing::internal::GetCapturedStderr();
  result.trace = ParseTrace(trace_path);
  return result;
}

std::vector<RecordEntry> ViewerSession::ReadRecording(const std::string& dir) const {
  std::vector<RecordEntry> entries;
  std::ifstream index(out_ / dir / "index.tsv");
  for (std::string line; std::getline(index, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    RecordEntry entry;
    entry.name = line.substr(0, tab);
    entry.ms = std::stod(line.substr(tab + 1));
    entry.picture = ReadPng(out_ / dir / entry.name);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Json ViewerSession::ReadState(const std::string& name) const {
  Json state;
  EXPECT_TRUE(ParseJson(ReadText(out_ / name), state)) << name;
  return state;
}

std::vector<std::string> ViewerSession::ReadTextDump(const std::string& name) const {
  std::vector<std::string> rows;
  std::stringstream text(ReadText(out_ / name));
  for (std::string line; std::getline(text, line);) rows.push_back(line);
  return rows;
}

}  // namespace views
