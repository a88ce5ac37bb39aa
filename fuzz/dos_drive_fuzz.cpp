// Host names to 8.3 and back through the drive itself: the fuzzer's bytes, split at newlines,
// become the names of files in a fresh host directory (each file holding its own number), which
// a fresh machine mounts as C:. A search lists every file once, under the 8.3 name the mapping
// gives it; that name opens that very file, in upper or lower case; hidden files show only to
// a search that asks for them; nothing stays open.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos.h"
#include "platform/dos/drive.h"
#include "platform/dos/names.h"

namespace {

namespace fs = std::filesystem;

// Enough names for collisions between aliases; each one is a file to make.
constexpr size_t kMaxNames = 12;
constexpr size_t kMaxHostNameBytes = 255;

std::vector<std::string> HostNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  std::string current;
  auto take = [&] {
    // Only names a Linux directory can hold.
    const bool usable = !current.empty() && current != "." && current != ".." && current.size() <= kMaxHostNameBytes &&
                        current.find('/') == std::string::npos && current.find('\0') == std::string::npos;
    if (usable && names.size() < kMaxNames && seen.insert(current).second) names.push_back(current);
    current.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      take();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  take();
  return names;
}

// The file's number, as written into it.
int ReadNumber(const std::string& dos_name) {
  uint16_t handle = 0;
  if (platform::DosOpen(dos_name, platform::AccessRead, handle) != 0) return -1;
  char text[8] = {};
  uint16_t got = 0;
  platform::DosRead(handle, text, sizeof text - 1, got);
  platform::DosClose(handle);
  return std::atoi(text);
}

std::map<std::string, platform::SearchRec> Search(uint8_t attr_mask) {
  std::map<std::string, platform::SearchRec> found;
  platform::SearchRec rec;
  for (uint16_t error = platform::FindFirst("*.*", attr_mask, rec); error == 0; error = platform::FindNext(rec)) {
    fuzz_support::Check(found.emplace(rec.name, rec).second, "a name listed twice");
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> names = HostNames(data, size);
  const fs::path dir = fuzz_support::DriveDir() / "drive";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directory(dir);
  for (size_t i = 0; i < names.size(); ++i) {
    std::ofstream(dir / names[i], std::ios::binary) << i;
  }

  fuzz_support::KeyHost host;
  platform::MachineConfig config = fuzz_support::DriveConfig();
  config.root = config.start_dir = dir.string();
  platform::Machine machine(config, &host);
  platform::MachineScope scope(machine);

  const platform::ShortNameMap expected = platform::AssignShortNames(names);
  const auto everything = Search(platform::AttrAnyFile & ~platform::AttrVolumeLabel);
  const auto visible = Search(0);
  fuzz_support::Check(everything.size() == expected.size(), "the search lists another number of files than the names");
  for (size_t i = 0; i < names.size(); ++i) {
    const auto mapped = expected.find(names[i]);
    if (mapped == expected.end()) continue;  // a name the mapping gives up on is invisible
    const std::string& dos_name = mapped->second;
    fuzz_support::Check(everything.count(dos_name) == 1, "a file missing from the search");
    const bool hidden = names[i][0] == '.';
    fuzz_support::Check(visible.count(dos_name) == (hidden ? 0u : 1u), "a hidden file shown, or a plain one hidden");
    fuzz_support::Check(((everything.at(dos_name).attr & platform::AttrHidden) != 0) == hidden, "the hidden bit wrong");
    fuzz_support::Check(ReadNumber(dos_name) == static_cast<int>(i), "the 8.3 name opens another file");
    std::string lower = dos_name;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    fuzz_support::Check(ReadNumber(lower) == static_cast<int>(i), "the 8.3 name in lower case opens another file");
  }
  fuzz_support::Check(machine.dos().OpenFileCount() == 0, "a file left open");
  return 0;
}
