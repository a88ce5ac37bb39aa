// INT 10h AH=00h (set mode) and AH=0Fh (current mode), and the start-up mode set.
#include "platform/bios/data_area.h"
#include "platform/bios/int10_internal.h"
#include "platform/devices/video_adapter.h"

namespace platform {

namespace {

constexpr uint8_t kNoClearBit = 0x80;
// Equipment word bits 4-5: the initial video mode, 10b for 80-column colour, 11b monochrome.
constexpr uint16_t kEquipmentVideoMask = 0x0030;

void FillDataArea(Machine& machine, const VideoAdapter& video, bool kept_memory) {
  BiosDataArea& bda = machine.bda();
  const VideoModeInfo& info = video.ModeInfo();
  const bool mono = video.Class() == DisplayClass::Mono;
  // A VESA mode has no number of a byte: the data area says 13h, a 256-colour graphics mode,
  // which is what the mouse driver and the cursor calls need to know; 4F03h tells the rest.
  PutBdaByte(bda, kBdaVideoMode, info.mode < 0x100 ? static_cast<uint8_t>(info.mode) : uint8_t{0x13});
  PutBdaWord(bda, kBdaColumns, info.columns);
  PutBdaWord(bda, kBdaPageSize, info.page_size);
  PutBdaWord(bda, kBdaPageStart, 0);
  for (int page = 0; page < 8; ++page) PutBdaWord(bda, static_cast<uint16_t>(kBdaCursorPos + 2 * page), 0);
  // The cursor shape as a CGA or MDA BIOS keeps it: start line in the high byte, end in the low.
  PutBdaWord(bda, kBdaCursorShape, mono ? 0x0B0C : 0x0607);
  PutBdaByte(bda, kBdaActivePage, 0);
  PutBdaWord(bda, kBdaCrtcPort, mono ? 0x3B4 : 0x3D4);
  PutBdaByte(bda, kBdaCgaModeControl, video.State().cga.mode_control);
  PutBdaByte(bda, kBdaCgaColorSelect, video.State().cga.color_select);
  if (HasEgaBios(video.Class())) {
    // A CGA or MDA BIOS knows none of these and leaves them 0.
    PutBdaByte(bda, kBdaRowsMinus1, info.rows_minus_1);
    PutBdaWord(bda, kBdaCharHeight, info.char_height);
    const uint8_t control = BdaByte(bda, kBdaVideoControl);
    PutBdaByte(bda, kBdaVideoControl,
               static_cast<uint8_t>((control & ~kNoClearBit) | (kept_memory ? kNoClearBit : 0)));
  }
}

}  // namespace

bool VideoBiosSetVesaMode(Machine& machine, VideoAdapter& video, uint16_t mode, bool keep) {
  const bool load_dac = (BdaByte(machine.bda(), kBdaVgaFlags) & 0x08) == 0;
  if (!video.SetMode(mode, !keep, load_dac)) return false;
  FillDataArea(machine, video, keep);
  return true;
}

bool VideoBiosSetMode(Machine& machine, VideoAdapter& video, uint8_t al) {
  // Bit 7 ("keep memory") is an EGA BIOS extension; a CGA or MDA BIOS always clears.
  const bool keep = HasEgaBios(video.Class()) && (al & kNoClearBit) != 0;
  const uint8_t mode = al & 0x7F;
  const bool load_dac = (BdaByte(machine.bda(), kBdaVgaFlags) & 0x08) == 0;
  if (!video.SetMode(mode, !keep, load_dac)) return false;
  FillDataArea(machine, video, keep);
  return true;
}

void VideoBiosPowerOn(Machine& machine, VideoAdapter& video) {
  const bool mono = video.Class() == DisplayClass::Mono;
  BiosDataArea& bda = machine.bda();
  const uint16_t equipment = BdaWord(bda, kBdaEquipment);
  PutBdaWord(bda, kBdaEquipment,
             static_cast<uint16_t>((equipment & ~kEquipmentVideoMask) | (mono ? 0x0030 : 0x0020)));
  if (HasEgaBios(video.Class())) {
    // Switch setting 09h: an Enhanced Color Display run at 350 lines.
    PutBdaByte(bda, kBdaVideoSwitches, 0x09);
  }
  VideoBiosSetMode(machine, video, mono ? 0x07 : 0x03);
}

void Int10SetMode(Machine& machine, Registers& regs) {
  VideoAdapter& video = machine.video();
  VideoBiosSetMode(machine, video, regs.al());
  machine.Emit("mode", {{"requested", unsigned{regs.al()}}, {"mode", unsigned{video.Mode()}}});
  if (machine.host() != nullptr) machine.host()->ModeSet(video.Mode());
}

void Int10GetMode(Machine& machine, Registers& regs) {
  const BiosDataArea& bda = machine.bda();
  uint8_t mode = BdaByte(bda, kBdaVideoMode);
  if (HasEgaBios(machine.video().Class())) mode |= BdaByte(bda, kBdaVideoControl) & kNoClearBit;
  regs.set_al(mode);
  regs.set_ah(static_cast<uint8_t>(BdaWord(bda, kBdaColumns)));
  regs.set_bh(BdaByte(bda, kBdaActivePage));
}

}  // namespace platform
