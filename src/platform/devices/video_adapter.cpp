#include "platform/devices/video_adapter.h"

#include <cstring>
#include <span>

#include "platform/devices/port_bus.h"
#include "platform/render/renderer.h"
#include "platform/sha256.h"

namespace platform {

namespace {

// A quick 64-bit hash for change detection. Four lanes take turns at the 8-byte words, so the
// multiplications of neighbouring words overlap instead of waiting on one another (the hosts
// look at the display 60 times a second). Each step is a bijection of its lane, and the lanes
// are folded with bijective steps, so any change confined to one word always changes the
// result; the rotation carries high bits down so that changes in neighbouring words of a lane
// do not cancel.
class QuickHash {
 public:
  void Add(std::span<const uint8_t> bytes) {
    size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
      for (int lane = 0; lane < 4; ++lane) Mix(lanes_[lane], Word(bytes.data() + i + 8 * lane));
    }
    for (int lane = 0; i + 8 <= bytes.size(); i += 8, lane = (lane + 1) & 3) Mix(lanes_[lane], Word(bytes.data() + i));
    uint64_t tail = 0;
    for (size_t k = 0; i < bytes.size(); ++i, ++k) tail |= uint64_t{bytes[i]} << (8 * k);
    Mix(lanes_[0], tail ^ (uint64_t{bytes.size()} << 56));
  }
  void Add(uint64_t value) { Mix(lanes_[0], value); }
  uint64_t Value() const {
    uint64_t h = lanes_[0];
    for (int lane = 1; lane < 4; ++lane) Mix(h, lanes_[lane]);
    return h ^ (h >> 29);
  }

 private:
  static uint64_t Word(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
  }
  static void Mix(uint64_t& h, uint64_t word) {
    h ^= word;
    h = (h << 31) | (h >> 33);
    h *= 0x9E3779B97F4A7C15ull;
  }
  uint64_t lanes_[4] = {0xCBF29CE484222325ull, 0x84222325CBF29CE4ull, 0x9CE484222325CBF2ull, 0x2325CBF29CE48422ull};
};

uint32_t PlanarUsedBytes(const VideoModeInfo& info) { return uint32_t{info.bytes_per_row} * info.height; }

// The display memory of the current mode: the parts the mode shows.
template <typename F>
void ForEachModeMemory(const VideoState& state, F&& use) {
  const VideoModeInfo& info = *state.info;
  switch (info.kind) {
    case ModeKind::Text: use(std::span<const uint8_t>(state.b800.data(), 80 * 25 * 2)); break;
    case ModeKind::Cga4:
    case ModeKind::Cga2: use(std::span<const uint8_t>(state.b800.data(), 0x4000)); break;
    case ModeKind::Planar:
      for (const auto& plane : state.planes) use(std::span<const uint8_t>(plane.data(), PlanarUsedBytes(info)));
      break;
    case ModeKind::Linear: use(std::span<const uint8_t>(state.linear.data(), 64000)); break;
    case ModeKind::Banked: use(std::span<const uint8_t>(state.svga.data(), size_t{info.bytes_per_row} * info.height)); break;
  }
}

}  // namespace

VideoAdapter::VideoAdapter(Machine& machine, Ports& ports)
    : machine_(machine), state_(std::make_unique<VideoState>(machine.Config().display)) {
  VideoState& s = *state_;
  InstallDacPorts(ports, s);
  InstallSequencerPorts(ports, s);
  InstallGraphicsControllerPorts(ports, s);
  InstallAttributeControllerPorts(ports, s);
  InstallCgaPorts(ports, s);
  InstallCrtcPorts(ports, s, 0x3D4);
  InstallInputStatusPort(ports, machine, s, 0x3DA);
  if (s.display == DisplayClass::Mono) {
    // The monochrome adapter's own ports. 3DAh answers too, so that a program that polls the
    // colour status port does not wait for ever.
    InstallCrtcPorts(ports, s, 0x3B4);
    InstallInputStatusPort(ports, machine, s, 0x3BA);
  }
}

VideoAdapter::~VideoAdapter() = default;

bool VideoAdapter::SupportsMode(uint16_t mode) const { return ClassHasMode(state_->display, mode); }

bool VideoAdapter::SetMode(uint16_t mode, bool clear_memory, bool load_default_dac) {
  machine_.WakeHost();  // the retrace timing starts again, and a script may wait for the mode
  if (!ApplyMode(*state_, mode, clear_memory, machine_.NowNs(), load_default_dac)) return false;
  last_mode_set_[state_->mode % last_mode_set_.size()] = ++mode_sets_;
  return true;
}

void VideoAdapter::Write(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count) {
  WriteDisplayMemory(*state_, segment, offset, source, count);
}

void VideoAdapter::Fill(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
  FillDisplayMemory(*state_, segment, offset, value, count);
}

uint8_t VideoAdapter::Read(uint16_t segment, uint16_t offset) { return ReadDisplayMemory(*state_, segment, offset); }

uint8_t VideoAdapter::CgaPalette() const { return (state_->cga.color_select >> 5) & 1; }

uint8_t VideoAdapter::CgaBackground() const { return state_->cga.color_select & 0x0F; }

bool VideoAdapter::InRetrace(int64_t now_ns) const { return InRetraceAt(*state_, now_ns); }

int64_t VideoAdapter::NextRetraceStartNs(int64_t now_ns) const { return NextRetraceStartAfterNs(*state_, now_ns); }

void VideoAdapter::Render(RgbImage& out) const { RenderDisplay(*state_, out); }

void VideoAdapter::RenderIndexed(IndexedImage& out) const { RenderDisplayIndexed(*state_, out); }

// A recording asks at every retrace, 70 times a machine second, and an animation waiting out a
// long frame delay changes nothing for dozens of them. While the program sits in one clock wait
// the display cannot change (Machine::QuietDisplayStretch), so a look in the same stretch as the
// last gets the last value at once. Otherwise comparing with a copy of what was hashed last
// costs a fraction of hashing it again, and gives the same value whenever nothing changed.
uint64_t VideoAdapter::VisibleFingerprint() const {
  const uint64_t stretch = machine_.QuietDisplayStretch();
  if (seen_valid_ && stretch != 0 && stretch == seen_stretch_) return seen_fingerprint_;
  seen_stretch_ = stretch;
  const VideoState& s = *state_;
  static_assert(sizeof(s.dac.entries) == 256 * 3, "the DAC is compared and hashed as one run of bytes");
  const uint8_t registers[] = {static_cast<uint8_t>(s.mode),
                               static_cast<uint8_t>(s.mode >> 8),
                               s.dac.pel_mask,
                               s.attr.mode_control,
                               s.attr.plane_enable,
                               s.attr.color_select,
                               uint8_t(s.attr.display_enabled),
                               s.cga.mode_control,
                               s.cga.color_select};
  const auto dac = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.dac.entries.data()), sizeof(s.dac.entries));
  const auto palette = std::span<const uint8_t>(s.attr.palette.data(), s.attr.palette.size());
  if (seen_valid_ && SameAsSeen(s, registers, dac, palette)) return seen_fingerprint_;

  QuickHash hash;
  hash.Add(uint64_t{s.mode});
  hash.Add(dac);
  hash.Add(palette);
  hash.Add(std::span<const uint8_t>(registers + 1, sizeof registers - 1));
  ForEachModeMemory(s, [&hash](std::span<const uint8_t> bytes) { hash.Add(bytes); });
  seen_fingerprint_ = hash.Value();
  seen_.clear();
  const auto keep = [this](std::span<const uint8_t> bytes) { seen_.insert(seen_.end(), bytes.begin(), bytes.end()); };
  keep(registers);
  keep(dac);
  keep(palette);
  ForEachModeMemory(s, keep);
  seen_valid_ = true;
  return seen_fingerprint_;
}

bool VideoAdapter::SameAsSeen(const VideoState& s, std::span<const uint8_t> registers, std::span<const uint8_t> dac,
                              std::span<const uint8_t> palette) const {
  size_t at = 0;
  bool same = true;
  const auto compare = [this, &at, &same](std::span<const uint8_t> bytes) {
    same = same && at + bytes.size() <= seen_.size() && std::memcmp(seen_.data() + at, bytes.data(), bytes.size()) == 0;
    at += bytes.size();
  };
  compare(registers);
  compare(dac);
  compare(palette);
  if (same) ForEachModeMemory(s, compare);
  return same && at == seen_.size();
}

std::string VideoAdapter::MemorySha256() const {
  Sha256 sha;
  ForEachModeMemory(*state_, [&sha](std::span<const uint8_t> bytes) { sha.Update(bytes); });
  return DigestHex(sha.Finish());
}

}  // namespace platform
