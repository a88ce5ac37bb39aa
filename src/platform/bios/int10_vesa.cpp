// INT 10h AH=4Fh: the VESA BIOS extension, version 1.2, of the SVGA adapter. Every function
// answers AL=4Fh (the extension is there) and AH=00h on success or 01h on failure, and the
// answer is traced as a "vbe" event (the call itself is the "int10" event before it); a BIOS
// without the extension (every class but VGA here) leaves AX alone, which is how a program
// tells. The blocks follow the VBE 1.2 layout: the 256-byte controller information ("VESA",
// version 0102h, OEM string, capabilities, mode list, memory in 64 KiB blocks) and the 256-byte
// mode information (attributes, window A and B attributes, granularity and size in KiB, window
// segments, window function, bytes per scan line, then the extended part: resolution,
// character cell, planes, bits per pixel, banks, memory model, bank size, image pages).
#include <algorithm>
#include <cstring>

#include "platform/bios/int10_internal.h"
#include "platform/devices/video_adapter.h"

namespace platform {

namespace {

constexpr uint16_t kVbeVersion = 0x0102;
constexpr uint16_t kKeepMemoryBit = 0x8000;
constexpr uint32_t kBlockSize = 256;
// The mode list and the OEM string lie in the video BIOS's ROM at C000h, where VBE 1.x BIOSes
// keep them. This machine lets no program read ROM, so the far pointers are given as such
// BIOSes give them and a program asks 4F01h about each mode it wants, as careful ones did.
constexpr uint32_t kOemStringPointer = 0xC0000100u;
constexpr uint32_t kModeListPointer = 0xC0000120u;
constexpr uint16_t kVesaModes[] = {0x100, 0x101, 0x103, 0x105};

// Mode attributes: supported, extended information present, colour, graphics (bit 2, BIOS text
// output, is not offered). Window attributes: there, readable, writable.
constexpr uint16_t kModeAttributes = 0x001B;
constexpr uint8_t kWindowAttributes = 0x07;
constexpr uint8_t kPackedPixelModel = 4;
constexpr uint16_t kWindowKiB = kWindowBytes / 1024;

void Put16(uint8_t* block, size_t at, uint16_t v) {
  block[at] = static_cast<uint8_t>(v & 0xFF);
  block[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* block, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

void Answer(Registers& regs, bool success) { regs.ax = success ? 0x004F : 0x014F; }

bool IsVesaMode(uint16_t mode) { return std::find(std::begin(kVesaModes), std::end(kVesaModes), mode) != std::end(kVesaModes); }

void ControllerInformation(Machine& machine, Registers& regs) {
  auto* block = static_cast<uint8_t*>(regs.buffer);
  if (block == nullptr) {
    Answer(regs, false);
    machine.Emit("vbe", {{"function", 0}, {"ax", unsigned{regs.ax}}});
    return;
  }
  std::memset(block, 0, kBlockSize);
  std::memcpy(block, "VESA", 4);
  Put16(block, 0x04, kVbeVersion);
  Put32(block, 0x06, kOemStringPointer);
  Put32(block, 0x0A, 0);  // capabilities: a DAC of 6 bits only
  Put32(block, 0x0E, kModeListPointer);
  Put16(block, 0x12, kWindowBanks);
  Answer(regs, true);
  machine.Emit("vbe", {{"function", 0}, {"ax", unsigned{regs.ax}}, {"version", unsigned{kVbeVersion}},
                       {"memory_kb", unsigned{kSvgaMemoryBytes / 1024}}});
}

void ModeInformation(Machine& machine, Registers& regs) {
  auto* block = static_cast<uint8_t*>(regs.buffer);
  const VideoModeInfo* info = FindModeInfo(regs.cx & 0x1FF);
  if (block == nullptr || info == nullptr || !IsVesaMode(info->mode)) {
    Answer(regs, false);
    machine.Emit("vbe", {{"function", 1}, {"ax", unsigned{regs.ax}}, {"mode", unsigned{regs.cx}}});
    return;
  }
  std::memset(block, 0, kBlockSize);
  Put16(block, 0x00, kModeAttributes);
  block[0x02] = kWindowAttributes;  // window A
  block[0x03] = 0;                  // no window B
  Put16(block, 0x04, kWindowKiB);   // granularity
  Put16(block, 0x06, kWindowKiB);   // size
  Put16(block, 0x08, 0xA000);
  Put16(block, 0x0A, 0x0000);
  Put32(block, 0x0C, 0);            // no window function: 4F05h moves the window
  Put16(block, 0x10, info->bytes_per_row);
  Put16(block, 0x12, info->width);
  Put16(block, 0x14, info->height);
  block[0x16] = 8;                  // character cell
  block[0x17] = 16;
  block[0x18] = 1;                  // planes
  block[0x19] = 8;                  // bits per pixel
  block[0x1A] = 1;                  // banks
  block[0x1B] = kPackedPixelModel;
  block[0x1C] = 0;                  // bank size
  const uint32_t page = uint32_t{info->bytes_per_row} * info->height;
  block[0x1D] = static_cast<uint8_t>(kSvgaMemoryBytes / page - 1);
  block[0x1E] = 1;                  // reserved, 1 as VBE 1.2 asks
  Answer(regs, true);
  machine.Emit("vbe", {{"function", 1}, {"ax", unsigned{regs.ax}}, {"mode", unsigned{regs.cx}},
                       {"width", unsigned{info->width}}, {"height", unsigned{info->height}},
                       {"bytes_per_line", unsigned{info->bytes_per_row}}, {"granularity_kb", unsigned{kWindowKiB}},
                       {"window_kb", unsigned{kWindowKiB}}, {"model", unsigned{kPackedPixelModel}}});
}

void SetMode(Machine& machine, Registers& regs) {
  const uint16_t requested = regs.bx;
  const uint16_t mode = requested & 0x1FF;
  const bool keep = (requested & kKeepMemoryBit) != 0;
  VideoAdapter& video = machine.video();
  bool done = false;
  if (mode < 0x100) {
    // The standard modes through the extension, as through AH=00h.
    done = video.SupportsMode(mode) && VideoBiosSetMode(machine, video, static_cast<uint8_t>(mode | (keep ? 0x80 : 0)));
  } else if (IsVesaMode(mode)) {
    done = VideoBiosSetVesaMode(machine, video, mode, keep);
  }
  Answer(regs, done);
  machine.Emit("mode", {{"requested", unsigned{requested}}, {"mode", unsigned{video.Mode()}}});
  machine.Emit("vbe", {{"function", 2}, {"ax", unsigned{regs.ax}}, {"mode", unsigned{requested}}});
}

void CurrentMode(Machine& machine, Registers& regs) {
  regs.bx = machine.video().Mode();
  Answer(regs, true);
  machine.Emit("vbe", {{"function", 3}, {"ax", unsigned{regs.ax}}, {"mode", unsigned{regs.bx}}});
}

// BH=00h puts window BL at DX (in granularity steps), BH=01h answers its place in DX. Only
// window A is there, and no place past the display memory's end is taken.
bool MoveOrTellWindow(VideoState& state, Registers& regs) {
  if (regs.bl() != 0 || state.info->kind != ModeKind::Banked) return false;
  if (regs.bh() == 0x00) {
    if (regs.dx >= kWindowBanks) return false;
    state.window_bank = regs.dx;
    return true;
  }
  if (regs.bh() == 0x01) {
    regs.dx = state.window_bank;
    return true;
  }
  return false;
}

void WindowControl(Machine& machine, Registers& regs) {
  Answer(regs, MoveOrTellWindow(machine.video().State(), regs));
  machine.Emit("vbe", {{"function", 5}, {"ax", unsigned{regs.ax}}, {"window", unsigned{regs.bl()}},
                       {"position", unsigned{regs.dx}}});
}

}  // namespace

void Int10Vesa(Machine& machine, Registers& regs) {
  if (machine.video().Class() != DisplayClass::Vga) return;  // no extension: AX as it was
  switch (regs.al()) {
    case 0x00: ControllerInformation(machine, regs); break;
    case 0x01: ModeInformation(machine, regs); break;
    case 0x02: SetMode(machine, regs); break;
    case 0x03: CurrentMode(machine, regs); break;
    case 0x05: WindowControl(machine, regs); break;
    default: Answer(regs, false); break;
  }
}

}  // namespace platform
