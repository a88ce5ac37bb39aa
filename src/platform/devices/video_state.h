#pragma once
// The display adapter's registers and memory, shared by the files of its parts (one register
// group a file: dac, sequencer, graphics controller, attribute controller, CRTC, CGA registers,
// input status, display memory, mode table) and read by the renderer.
//
// Every class answers every port: a CGA-class machine still keeps what is written to the DAC
// ports. The class decides which modes a mode set reaches and which registers reach the picture
// (see render/colour_path.h).
#include <array>
#include <cstdint>

#include "platform/devices/video_types.h"
#include "platform/machine.h"

namespace platform {

class Ports;

// Which default DAC table a VGA-class mode set loads.
enum class DacTable : uint8_t { Ega64, Cga64, Vga256 };

// The scan-line timing behind the retrace bit of 3DAh.
enum class TimingKind : uint8_t {
  Vga400Text,  // 9-dot text: 28.322 MHz, 900 dots a line, 449 lines
  Vga400,      // 25.175 MHz, 800 dots, 449 lines, 400 shown (200-line modes double-scanned)
  Vga350,      // 25.175 MHz, 800 dots, 449 lines, 350 shown
  Vga480,      // 25.175 MHz, 800 dots, 525 lines, 480 shown
  Svga600,     // 40 MHz, 1056 dots, 628 lines, 600 shown (the VESA 800 x 600 at 60 Hz)
  Svga768,     // 65 MHz, 1344 dots, 806 lines, 768 shown (the VESA 1024 x 768 at 60 Hz)
  Cga,         // 14.318 MHz, 912 dots, 262 lines, 200 shown, 6845 vsync of 16 lines
  Mda,         // 16.257 MHz, 882 dots, 370 lines, 350 shown, 6845 vsync of 16 lines
};

struct VideoModeInfo {
  uint16_t mode;            // a VESA mode's VBE number
  ModeKind kind;
  uint16_t width;           // the picture on the mode's own grid
  uint16_t height;
  uint16_t bytes_per_row;   // per plane in the planar modes; per bank line in the CGA modes
  uint16_t columns;         // BIOS data area 4Ah
  uint8_t rows_minus_1;     // 84h
  uint16_t page_size;       // 4Ch
  uint8_t char_height;      // 85h
  uint8_t gc_mode;          // graphics controller index 5 after the mode set
  uint8_t seq_memory_mode;  // sequencer index 4
  uint8_t attr_mode_control;     // attribute index 10h
  const uint8_t* palette;        // the 16 palette registers the mode set loads
  DacTable dac_table;
  uint8_t cga_mode_control;      // 3D8h and 0040h:0065h
  uint8_t cga_color_select;      // 3D9h and 0040h:0066h
  TimingKind vga_timing;         // the timing on VGA-class adapters
  bool two_hundred_lines;        // read as CGA RGBI by an EGA monitor
};

// The mode table entry, or null for a mode this adapter never shows.
const VideoModeInfo* FindModeInfo(uint16_t mode);
bool ClassHasMode(DisplayClass display, uint16_t mode);
bool IsVgaClass(DisplayClass display);  // VGA, MCGA, PGA: a DAC behind the palette registers

struct DacState {
  std::array<DacEntry, 256> entries{};
  uint8_t write_index = 0;
  uint8_t read_index = 0;
  uint8_t write_component = 0;  // 0 red, 1 green, 2 blue
  uint8_t read_component = 0;
  bool reading = false;         // 3C7h was written last (what 3C7h reads back)
  uint8_t pel_mask = 0xFF;
};

struct SequencerState {
  uint8_t index = 0;
  std::array<uint8_t, 5> regs{};
  uint8_t MapMask() const { return regs[2] & 0x0F; }
};

struct GraphicsState {
  uint8_t index = 0;
  std::array<uint8_t, 9> regs{};
  std::array<uint8_t, 4> latches{};
  bool reported_write_mode = false;
};

struct AttributeState {
  bool expect_data = false;  // the 3C0h flip-flop: false = the next write is an index
  uint8_t index = 0;         // bits 0-4
  bool display_enabled = true;  // index bit 5: while 0 the screen is blank
  std::array<uint8_t, 17> palette{};  // registers 00h-0Fh, then the overscan register 11h
  uint8_t mode_control = 0;     // 10h
  uint8_t plane_enable = 0x0F;  // 12h
  uint8_t panning = 0;          // 13h
  uint8_t color_select = 0;     // 14h
};

struct CrtcState {
  uint8_t index = 0;
  std::array<uint8_t, 25> regs{};
};

struct CgaState {
  uint8_t mode_control = 0x29;
  uint8_t color_select = 0x30;
};

// Retrace timing of a mode on a class.
struct RetraceTiming {
  int64_t line_ns;
  int64_t period_ns;
  int64_t retrace_start_ns;  // from the start of the frame (the first shown line)
  int64_t retrace_ns;
  int visible_lines;
  int64_t visible_in_line_ns;  // the part of a line that draws pixels
};

inline constexpr uint32_t kPlaneBytes = 65536;
inline constexpr uint32_t kB800Bytes = 32768;
// The SVGA adapter's display memory, as the VESA modes use it (the VBE controller information
// says 16 blocks of 64 KiB), and the window at A000h through which the CPU reaches it: one
// window, read and written alike, placed in steps of its own 64 KiB size (the granularity).
inline constexpr uint32_t kSvgaMemoryBytes = 1u << 20;
inline constexpr uint32_t kWindowBytes = 0x10000;
inline constexpr uint16_t kWindowBanks = kSvgaMemoryBytes / kWindowBytes;

struct VideoState {
  explicit VideoState(DisplayClass d) : display(d) {}

  DisplayClass display;
  uint16_t mode = 3;
  const VideoModeInfo* info = nullptr;
  int64_t mode_set_ns = 0;  // the retrace phase is counted from here
  // Worked out at each mode set: the status port is read thousands of times a frame.
  RetraceTiming timing{};
  // The retrace bit as last read, and the moment it next changes; the mode set clears it.
  bool in_retrace = false;
  int64_t retrace_bit_until_ns = -1;

  std::array<std::array<uint8_t, kPlaneBytes>, 4> planes{};
  std::array<uint8_t, kPlaneBytes> linear{};
  std::array<uint8_t, kB800Bytes> b800{};
  // The VESA modes' memory. The planes and the mode-13h page stand apart from it: no program
  // reads one mode's pixels in another, and every mode set clears what it shows.
  std::array<uint8_t, kSvgaMemoryBytes> svga{};
  // The window's place in svga, in steps of kWindowBytes; a mode set puts it at 0.
  uint16_t window_bank = 0;

  DacState dac;
  SequencerState seq;
  GraphicsState gc;
  AttributeState attr;
  CrtcState crtc;
  CgaState cga;
};

// The timing of the current mode and class, from the scan-line table.
RetraceTiming TimingFor(const VideoState& state);

// Mode set on the hardware side: registers, default palettes, memory. False (and nothing
// changed) for a mode the class cannot show.
bool ApplyMode(VideoState& state, uint16_t mode, bool clear_memory, int64_t now_ns,
               bool load_default_dac);
void ClearModeMemory(VideoState& state);

// Display memory as the CPU sees it at segment:offset. Offsets past the end of the 64 KiB
// segment are dropped, like addresses no memory answers.
void WriteDisplayMemory(VideoState& state, uint16_t segment, uint16_t offset, const uint8_t* source,
                        uint32_t count);
void FillDisplayMemory(VideoState& state, uint16_t segment, uint16_t offset, uint8_t value,
                       uint32_t count);
uint8_t ReadDisplayMemory(VideoState& state, uint16_t segment, uint16_t offset);
// Stores one CPU byte at a planar offset through the map mask and write mode 0.
void WritePlanarByte(VideoState& state, uint16_t offset, uint8_t value);

// Retrace timing of the current mode and class, as the last mode set left it.
inline const RetraceTiming& CurrentTiming(const VideoState& state) { return state.timing; }
bool InRetraceAt(const VideoState& state, int64_t now_ns);
bool BlankingAt(const VideoState& state, int64_t now_ns);
// The first moment after now_ns at which bit 3 of 3DAh changes.
int64_t NextRetraceChangeNs(const VideoState& state, int64_t now_ns);
// The first retrace start after now_ns.
int64_t NextRetraceStartAfterNs(const VideoState& state, int64_t now_ns);

// Port handlers, installed by the adapter's constructor.
void InstallDacPorts(Ports& ports, VideoState& state);
void InstallSequencerPorts(Ports& ports, VideoState& state);
void InstallGraphicsControllerPorts(Ports& ports, VideoState& state);
void InstallAttributeControllerPorts(Ports& ports, VideoState& state);
void InstallCrtcPorts(Ports& ports, VideoState& state, uint16_t index_port);
void InstallCgaPorts(Ports& ports, VideoState& state);
void InstallInputStatusPort(Ports& ports, Machine& machine, VideoState& state, uint16_t port);

// Register access shared by the ports and the BIOS.
void DacSetEntry(VideoState& state, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void AttributeWrite(VideoState& state, uint8_t index, uint8_t value);
uint8_t AttributeRead(const VideoState& state, uint8_t index);

}  // namespace platform
