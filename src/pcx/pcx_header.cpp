#include "pcx/pcx_header.h"

#include <array>

#include "pcx/pcx_alert.h"
#include "pcx/pcx_decoder.h"
#include "pcx/pcx_modes.h"
#include "pcx/pcx_palette.h"
#include "pcx/pcx_state.h"
#include "platform/byte_reader.h"

namespace pcx {

namespace {

constexpr std::string_view kNotValidMessage = "This is not a valid PCX image file.";
constexpr std::string_view kWrongFormatMessage = "PCX file in wrong format - must be a CGA, EGA, VGA, or MCGA image";

void RefuseHeader(std::string_view message) {
  platform::Close(Pcx.Display.PictureFile);
  ErrorAlert(message);
}

bool HeaderIsValid(const PcxHeader& header) {
  // A window whose right edge lies left of its left edge has no width to draw; such a header
  // is as broken as a wrong first byte.
  return header.Manufacturer == kPcxManufacturer && header.Encoding == kPcxRunLengthEncoding &&
         header.XMax >= header.XMin;
}

}  // namespace

PcxHeader ParsePcxHeader(std::span<const uint8_t, kPcxHeaderSize> bytes) {
  platform::ByteReader in(bytes);
  PcxHeader header{};
  header.Manufacturer = in.U8();
  header.Version = in.U8();
  header.Encoding = in.U8();
  header.BitsPerPixel = in.U8();
  header.XMin = static_cast<int16_t>(in.U16());
  header.YMin = static_cast<int16_t>(in.U16());
  header.XMax = static_cast<int16_t>(in.U16());
  header.YMax = static_cast<int16_t>(in.U16());
  header.HorizontalDpi = in.U16();
  header.VerticalDpi = in.U16();
  for (auto& entry : header.Palette16) {
    for (auto& component : entry) component = in.U8();
  }
  header.Reserved = in.U8();
  header.Planes = in.U8();
  header.BytesPerLine = in.U16();
  header.PaletteInfo = in.U16();
  for (auto& byte : header.Filler) byte = in.U8();
  return header;
}

bool ChooseScreenMode(const PcxHeader& header, uint8_t extension_number, ScreenModeChoice& choice) {
  // YMax - YMin, as 16-bit signed arithmetic gives it: 199 is a picture of 200 rows.
  const auto span = static_cast<int16_t>(header.YMax - header.YMin);
  const PcxMode* chosen = nullptr;
  for (const PcxMode& row : PcxModes()) {
    if (row.planes != header.Planes || row.bits_per_pixel != header.BitsPerPixel) continue;
    if (row.number != 0 && row.number == extension_number) {
      chosen = &row;
      break;
    }
    if (chosen == nullptr && span < row.rows_up_to) chosen = &row;
  }
  if (chosen == nullptr) return false;
  choice = {chosen->mode, chosen->height};
  return true;
}

int16_t CentringOffset(int16_t picture_height, uint16_t screen_height) {
  if (picture_height >= static_cast<int16_t>(screen_height)) return 0;
  return static_cast<int16_t>(static_cast<int16_t>(screen_height - picture_height) / 2);
}

bool ReadPcxHeader() {
  // Zeros first: a file shorter than the header must not be judged by what the previous
  // display left in the record.
  std::array<uint8_t, kPcxHeaderSize> bytes{};
  uint16_t arrived = 0;
  platform::BlockRead(Pcx.Display.PictureFile, bytes.data(), static_cast<uint16_t>(bytes.size()), arrived);
  Pcx.Header = ParsePcxHeader(bytes);
  // A file that ends inside its header is not a picture, whatever its first bytes say.
  if (arrived < kPcxHeaderSize || !HeaderIsValid(Pcx.Header)) {
    RefuseHeader(kNotValidMessage);
    return false;
  }
  Pcx.Display.PictureHeight = static_cast<int16_t>(Pcx.Header.YMax - Pcx.Header.YMin + 1);

  ScreenModeChoice choice{};
  // A line too long for the line buffer is refused with the layouts that cannot be shown: no
  // screen mode needs more than 320 bytes of it.
  if (!ChooseScreenMode(Pcx.Header, Pcx.Display.ExtensionNumber, choice) ||
      !LineFitsBuffer(Pcx.Header.Planes, Pcx.Header.BytesPerLine)) {
    RefuseHeader(kWrongFormatMessage);
    return false;
  }
  Pcx.Display.ScreenMode = choice.mode;
  Pcx.Display.ScreenHeight = choice.height;
  Pcx.Display.LastScreenRow = static_cast<uint16_t>(choice.height - 1);

  // Every version but 3 goes through the palette step, which then needs the trailer's colours
  // (or the grey ramp), never what an earlier picture left in the table.
  if (Pcx.Header.Planes == 1 && Pcx.Header.BitsPerPixel == 8 && Pcx.Header.Version != kPcxVersionNoPalette) {
    ReadPcxTrailerPalette();
  }
  ResetLineReader();

  const int16_t offset = CentringOffset(Pcx.Display.PictureHeight, Pcx.Display.ScreenHeight);
  Pcx.Header.YMin = static_cast<int16_t>(Pcx.Header.YMin + offset);
  Pcx.Header.YMax = static_cast<int16_t>(Pcx.Header.YMax + offset);
  return true;
}

}  // namespace pcx
