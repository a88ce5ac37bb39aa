/*
 * Turns what the display holds into strings: a text screen as characters and attributes, or the
 * display's state as one JSON object. Both dumps build the whole string in memory from the machine
 * view and keep nothing between calls. Putting the result on disk is a separate call, so a dump
 * can be made without touching a file.
 */
#include "host/headless/screen_dump.h"

#include <cstdio>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/output_file.h"
#include "platform/render/cp437.h"

namespace host {

namespace {

// TextDump reads 25 * 80 * 2 = 4000 bytes with these sizes, so the cells of a text mode must hold
// at least that many.
constexpr int kTextRows = 25;
constexpr int kTextColumns = 80;

std::string JsonArray(const uint8_t* values, size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string DacJson(const platform::Display& display) {
  std::string out = "[";
  bool first = true;
  for (const platform::DacEntry& entry : display.Dac()) {
    if (!first) out += ',';
    first = false;
    out += JsonArray(entry.data(), entry.size());
  }
  return out + "]";
}

// The cursor of the active page as the BIOS keeps it: column, then row, from 0.
std::string CursorJson(platform::HostView machine) {
  const platform::BiosDataArea& bda = machine.BiosData();
  // The mask keeps the page within 0 to 7. Each page has two bytes, so page 2 reads at
  // kBdaCursorPos + 4.
  const unsigned page = platform::BdaByte(bda, platform::kBdaActivePage) & 7u;
  const auto slot = static_cast<uint16_t>(platform::kBdaCursorPos + 2 * page);
  const unsigned column = platform::BdaByte(bda, slot);
  const unsigned row = platform::BdaByte(bda, static_cast<uint16_t>(slot + 1));
  // Row first and counted from 1, unlike the BIOS bytes: column 0, row 24 becomes [25,1].
  return "[" + std::to_string(row + 1) + "," + std::to_string(column + 1) + "]";
}

}  // namespace

std::string Hex2(unsigned value) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
  return buf;
}

std::string ModeHex(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", mode & 0xFFFF);
  return text;
}

std::string TextDump(platform::HostView machine) {
  const platform::Display display = machine.Screen();
  if (display.Kind() != platform::ModeKind::Text) return "mode " + ModeHex(display.Mode()) + "h\n";
  const std::span<const uint8_t> cells = display.TextCells();
  std::string out;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      // A cell is two bytes, the character and then its attribute: row 1, column 2 has them at 164
      // and 165.
      platform::AppendCp437AsUtf8(out, cells[(row * kTextColumns + column) * 2]);
    }
    out += '\n';
  }
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) out += Hex2(cells[(row * kTextColumns + column) * 2 + 1]);
    out += '\n';
  }
  return out;
}

// The mode is decimal here, so 13h appears as 19, while TextDump writes it in hex. No quotes are
// added around JsonEscape's results, which must bring their own.
std::string StateJson(platform::HostView machine) {
  const platform::Display display = machine.Screen();
  std::string out = "{\n";
  out += "  \"mode\": " + std::to_string(display.Mode()) + ",\n";
  out += "  \"display\": " + platform::JsonEscape(platform::DisplayClassName(display.Class())) + ",\n";
  out += "  \"dac\": " + DacJson(display) + ",\n";
  out += "  \"palette\": " + JsonArray(display.PaletteRegisters().data(), display.PaletteRegisters().size()) + ",\n";
  out += "  \"cga_palette\": " + std::to_string(display.CgaPalette()) + ",\n";
  out += "  \"cga_background\": " + std::to_string(display.CgaBackground()) + ",\n";
  out += "  \"cursor\": " + CursorJson(machine) + ",\n";
  out += "  \"memory_sha256\": " + platform::JsonEscape(display.MemorySha256()) + "\n";
  out += "}\n";
  return out;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
  return platform::WriteOutputFile(path, text, platform::OutputName::Replace, error);
}

}  // namespace host
