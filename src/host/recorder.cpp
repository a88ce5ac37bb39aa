#include "host/recorder.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "host/png_writer.h"
#include "platform/devices/video_adapter.h"

namespace host {

namespace {

std::string PictureName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d.png", number);
  return name;
}

// Machine milliseconds with three decimals.
std::string Milliseconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, ns / 1'000'000, ns / 1000 % 1000);
  return text;
}

}  // namespace

Recorder::~Recorder() { Close(); }

void Recorder::Close() {
  if (index_ != nullptr) std::fclose(index_);
  index_ = nullptr;
}

bool Recorder::Start(platform::Machine& machine, const std::string& dir, std::string* error) {
  if (Active() && !Stop(machine, error)) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = ec.message();
    return false;
  }
  const std::string index_path = (std::filesystem::path(dir) / "index.tsv").string();
  index_ = std::fopen(index_path.c_str(), "wb");
  if (index_ == nullptr) {
    *error = index_path + ": " + std::strerror(errno);
    return false;
  }
  dir_ = dir;
  pictures_ = 0;
  last_fingerprint_.reset();
  return true;
}

bool Recorder::AtRetrace(platform::Machine& machine, int64_t at_ns, std::string* error) {
  return !Active() || PictureIfChanged(machine, at_ns, error);
}

bool Recorder::Stop(platform::Machine& machine, std::string* error) {
  if (!Active()) return true;
  const bool written = PictureIfChanged(machine, machine.NowNs(), error);
  const bool closed = std::fclose(index_) == 0;
  index_ = nullptr;
  if (written && !closed) *error = std::string("index.tsv: ") + std::strerror(errno);
  return written && closed;
}

bool Recorder::PictureIfChanged(platform::Machine& machine, int64_t at_ns, std::string* error) {
  const platform::VideoAdapter& video = machine.video();
  const uint64_t fingerprint = video.VisibleFingerprint();
  if (last_fingerprint_ == fingerprint) return true;
  const std::string name = PictureName(pictures_ + 1);
  const std::string path = (std::filesystem::path(dir_) / name).string();
  platform::RgbImage image;
  try {
    video.Render(image);
  } catch (const std::runtime_error& failure) {
    *error = failure.what();
    return false;
  }
  if (!WritePng(path, image, error)) {
    *error = path + ": " + *error;
    return false;
  }
  ++pictures_;
  last_fingerprint_ = fingerprint;
  const std::string line = name + "\t" + Milliseconds(at_ns) + "\n";
  if (std::fputs(line.c_str(), index_) < 0 || std::fflush(index_) != 0) {
    *error = std::string("index.tsv: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
