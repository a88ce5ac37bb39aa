// Whole displays from files on drive C:: the order of the steps, the alerts and their messages,
// the file-error reports, the waits, and what reaches display memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "pcx/pcx_alert.h"
#include "pcx/pcx_decoder.h"
#include "pcx/pcx_display.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_names.h"
#include "pcx/pcx_palette.h"
#include "pcx/pcx_state.h"
#include "pcx_fixture.h"
#include "platform/devices/keyboard.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

using platform::DisplayClass;
using pcx_test::Flat;
using pcx_writer::Options;
using pcx_writer::Picture;
using pcx_writer::WritePcx;

constexpr std::string_view kNotValid = "This is not a valid PCX image file.";
constexpr std::string_view kWrongFormat = "PCX file in wrong format - must be a CGA, EGA, VGA, or MCGA image";

// Pixel (x, y) holds (x + y) mod 256: 12 at (7, 5), 6 at (319, 199). Colour i is (i, 80h, 255 -
// i), which the 6-bit DAC holds as a quarter: colour 200 becomes 50, 32, 13. Without the trailer
// palette256 stays unset and the file ends with its picture data.
std::vector<uint8_t> Gradient256(int w, int h, bool trailer = true) {
  Picture p(w, h, 1, 8);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.At(x, y) = static_cast<uint8_t>(x + y);
  }
  Options o;
  if (trailer) {
    std::array<pcx_writer::Rgb, 256> pal{};
    for (size_t i = 0; i < 256; ++i) pal[i] = {static_cast<uint8_t>(i), 0x80, static_cast<uint8_t>(255 - i)};
    o.palette256 = pal;
  }
  return WritePcx(p, o);
}

class PcxDisplayTest : public pcx_test::PcxMachineTest {};

TEST_F(PcxDisplayTest, GoodPictureIsDrawnWithoutBeep) {
  Start();
  Put("CAT.PCX", Gradient256(320, 200));
  pcx::DisplayPcxFile("C:\\CAT.PCX");
  EXPECT_EQ(Mode(), 0x13);
  EXPECT_EQ(Beeps(), 0);
  EXPECT_EQ(Linear()[5 * 320 + 7], 12);
  EXPECT_EQ(machine().video().Dac()[200], (platform::DacEntry{50, 32, 13}));
  EXPECT_EQ(CountEvents("\"ev\":\"close\""), 1);
}

TEST_F(PcxDisplayTest, MissingFileBeepsOnceAndNamesTheFile) {
  Start();
  pcx::DisplayPcxFile("C:\\NOPE.PCX");
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Mode(), 3);
  EXPECT_EQ(ScreenText(), "Can't open file - C:\\NOPE.PCX");
  EXPECT_EQ(CountEvents("\"ev\":\"mode\""), 1) << "only the alert's text-mode set";
  EXPECT_EQ(platform::IoResult(), 0) << "the open check has read the result";
}

TEST_F(PcxDisplayTest, ReadOnlyFileIsShownAndStaysAsItWas) {
  Start();
  Put("LOCKED.PCX", Gradient256(16, 16));
  std::filesystem::permissions(root().path() / "LOCKED.PCX", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const auto before = testing_support::ReadFileBytes(root().path() / "LOCKED.PCX");
  pcx::DisplayPcxFile("C:\\LOCKED.PCX");
  EXPECT_EQ(Beeps(), 0);
  EXPECT_EQ(Mode(), 0x13);
  EXPECT_EQ(testing_support::ReadFileBytes(root().path() / "LOCKED.PCX"), before);
}

struct RefusalCase {
  const char* what;
  std::vector<uint8_t> file;
  std::string_view message;
};

// Takes pairs of header offset and value and writes them over a sound four-plane picture, so that
// a case differs from a good file only in the patched bytes.
std::vector<uint8_t> WithHeaderBytes(std::vector<std::pair<size_t, uint8_t>> bytes) {
  Options o;
  o.header_bytes = std::move(bytes);
  return WritePcx(Flat(32, 8, 4, 1, 5), o);
}

std::vector<RefusalCase> RefusalCases() {
  auto short_file = WritePcx(Flat(32, 8, 4, 1, 5));
  short_file.resize(100);  // Manufacturer, Encoding and layout all look right
  Picture nibbles(8, 8, 1, 4);
  Picture three(8, 8, 3, 1);
  Picture two_bit_planes(8, 8, 4, 2);
  // Numbers behind the rows: XMin 10 against XMax 9 is a window of no width; 03DAh is 986, and 4 x
  // 986 = 3944 is over the longest line that fits, 4 x 985 = 3940; 4000h is 16384, and 4 x 16384 =
  // 65536 would pass as 0 if the product were kept in 16 bits.
  return {
      {"first byte", WithHeaderBytes({{0, 11}}), kNotValid},
      {"encoding 0", WithHeaderBytes({{2, 0}}), kNotValid},
      {"shorter than a header", short_file, kNotValid},
      {"empty", {}, kNotValid},
      {"XMax below XMin", WithHeaderBytes({{4, 10}, {8, 9}, {9, 0}}), kNotValid},
      {"one plane of 4 bits", WritePcx(nibbles), kWrongFormat},
      {"three planes", WritePcx(three), kWrongFormat},
      {"four planes of 2 bits", WritePcx(two_bit_planes), kWrongFormat},
      {"no planes", WithHeaderBytes({{65, 0}}), kWrongFormat},
      {"line too long for the buffer", WithHeaderBytes({{66, 0xDA}, {67, 0x03}}), kWrongFormat},  // 4 x 986
      {"16-bit line length wraps to 0", WithHeaderBytes({{66, 0x00}, {67, 0x40}}), kWrongFormat},  // 4 x 16384
  };
}

// The alert a host is told of lasts as long as the view that shows it.
TEST_F(PcxDisplayTest, TheAlertIsToldUntilTheViewEnds) {
  Start();
  pcx::DisplayPcxFile("C:\\NOPE.PCX");
  EXPECT_EQ(pcx::ShownAlert(), "Can't open file - C:\\NOPE.PCX");
  host().ScheduleKey(machine().NowNs() + 1'000'000'000, 0x1C0D);
  pcx::ShowPcx("C:\\NOPE.PCX", 0);
  EXPECT_EQ(pcx::ShownAlert(), "") << "the key ended the view and took the alert away";
  Put("CAT.PCX", Gradient256(320, 200));
  pcx::DisplayPcxFile("C:\\CAT.PCX");
  EXPECT_EQ(pcx::ShownAlert(), "") << "a picture shown is no alert";
}

TEST_F(PcxDisplayTest, RefusedHeadersAlertOnceAndDrawNothing) {
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.what);
    // Each case needs a machine of its own: the counts below are per machine, and TearDown() at
    // the end of the round drops it.
    Start();
    Put("BAD.PCX", c.file);
    pcx::DisplayPcxFile("C:\\BAD.PCX");
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(Mode(), 3);
    EXPECT_EQ(ScreenText(), c.message);
    EXPECT_EQ(pcx::ShownAlert(), c.message) << "the alert on the screen, as a host is told it";
    EXPECT_EQ(CountEvents("\"ev\":\"mode\""), 1) << "no picture mode was set";
    EXPECT_EQ(CountEvents("\"ev\":\"close\""), 1) << "the file is closed";
    EXPECT_EQ(platform::IoResult(), 0) << "nothing stays pending for the next picture";
    TearDown();
  }
}

TEST_F(PcxDisplayTest, ShortFileLeavesNothingForTheNextPicture) {
  Start();
  // A previous good display fills the header record; a file of 10 bytes must not reuse it.
  Put("GOOD.PCX", Gradient256(64, 64));
  // These ten bytes look like the start of GOOD.PCX's header: first byte 10, version 5, encoding
  // 1, 8 bits, XMin 0, XMax 63. With the rest left over from the good header the stub would pass
  // the checks.
  Put("STUB.PCX", {10, 5, 1, 8, 0, 0, 0, 0, 63, 0});
  pcx::DisplayPcxFile("C:\\GOOD.PCX");
  pcx::DisplayPcxFile("C:\\STUB.PCX");
  EXPECT_EQ(ScreenText(), kNotValid);
  pcx::DisplayPcxFile("C:\\GOOD.PCX");
  EXPECT_EQ(Beeps(), 1) << "the second good picture opens without a stale report";
  EXPECT_EQ(Mode(), 0x13);
}

TEST_F(PcxDisplayTest, ModeNotSupportedAfterTheModeSet) {
  Start(DisplayClass::Ega);
  Put("DEEP.PCX", Gradient256(320, 200));
  pcx::DisplayPcxFile("C:\\DEEP.PCX");
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(ScreenText(), "Mode not supported");
  // The trace writes mode numbers in decimal: 19 is 13h. The EGA has no such mode, and the refusal
  // comes after the set, so both the request and the alert appear.
  EXPECT_EQ(CountEvents("\"requested\":19"), 1) << "the mode set came first";
  EXPECT_EQ(CountEvents("\"ev\":\"close\""), 1);
  EXPECT_EQ(platform::IoResult(), 0);
}

// Colour 1 is made red in the header, yet palette register 1 must keep 01h from the mode set. The
// counted calls are the video BIOS functions that load the palette registers (1002h) and a block
// of DAC entries (1012h).
TEST_F(PcxDisplayTest, VersionThreeSkipsThePaletteStep) {
  Start(DisplayClass::Ega);
  Options v3;
  v3.version = 3;
  v3.palette16[1] = {0xFF, 0x00, 0x00};
  Put("OLD_.PCX", WritePcx(Flat(640, 350, 4, 1, 1), v3));
  pcx::Pcx.Display.UseDefaultPalette = true;
  pcx::DisplayPcxFile("C:\\OLD_.PCX");
  EXPECT_EQ(Mode(), 0x10);
  EXPECT_EQ(VideoBiosCalls(0x1002) + VideoBiosCalls(0x1012), 0);
  EXPECT_EQ(machine().video().PaletteRegisters()[1], 0x01) << "the mode set's colours stay";
  EXPECT_EQ(Plane(0)[0], 0xFF);
}

TEST_F(PcxDisplayTest, CloseCheckReportsAnyFailureSinceTheOpen) {
  Start();
  // An 80-character name whose first 79 characters name the file: DOS uses 79, the message 80.
  std::string host_dirs, dos_dirs;
  // Eight directories of 9 characters with their separator, the drive and root, and P.PCX give 72
  // + 3 + 5 = 80. The file on the host is P.PC because the 80th character is lost on the way to
  // DOS.
  for (int i = 0; i < 8; ++i) {
    host_dirs += "DIRNAME" + std::to_string(i) + "/";
    dos_dirs += "DIRNAME" + std::to_string(i) + "\\";
  }
  Put(host_dirs + "P.PC", Gradient256(32, 32));
  const std::string name = "C:\\" + dos_dirs + "P.PCX";
  ASSERT_EQ(name.size(), 80u);
  // The display's steps up to the data, then reads of the data that fail at the DOS level:
  // the file's handle is one DOS never gave out while the lines are read, and the real one
  // again for the close, which succeeds.
  pcx::Pcx.Display.FileName = name;
  platform::Assign(pcx::Pcx.Display.PictureFile, name);
  platform::Reset(pcx::Pcx.Display.PictureFile, 1);
  // Reading the open's result here clears it, so whatever is pending at the close check came from
  // a later step.
  ASSERT_FALSE(pcx::ReportFileError(pcx::OpenFailed));
  ASSERT_TRUE(pcx::ReadPcxHeader());
  pcx::SetBiosMode(static_cast<uint8_t>(pcx::Pcx.Display.ScreenMode));
  const uint16_t handle = pcx::Pcx.Display.PictureFile.handle;
  pcx::Pcx.Display.PictureFile.handle = 0xFFFF;
  // The reads fail on the false handle and leave an I/O result pending. Nothing may read that
  // result before the close check, or the report would be lost.
  pcx::DrawPcxLines();
  pcx::Pcx.Display.PictureFile.handle = handle;
  platform::Close(pcx::Pcx.Display.PictureFile);
  EXPECT_TRUE(pcx::ReportFileError(pcx::CloseFailed));
  EXPECT_EQ(Beeps(), 1);
  const std::string message = "Error closing file - " + name + " - disk may be full";
  // The row holds 80 characters: 21 of "Error closing file - " and the first 59 of the name.
  EXPECT_EQ(ScreenText(), message.substr(0, 80));
  EXPECT_EQ(CountEvents("\"ev\":\"close\""), 1);
}

TEST_F(PcxDisplayTest, FileErrorMessages) {
  struct Case {
    pcx::FileErrorKind kind;
    const char* message;
  };
  for (const Case c : {Case{pcx::OpenFailed, "Can't open file - A.PCX"},
                       Case{pcx::CloseFailed, "Error closing file - A.PCX - disk may be full"},
                       Case{pcx::ReadFailed, "Error reading file - A.PCX"},
                       Case{pcx::IoFailed, "Error doing file I/O - A.PCX"},
                       Case{static_cast<pcx::FileErrorKind>(9), "Error doing file I/O - A.PCX"}}) {
    EXPECT_EQ(pcx::FileErrorMessage(c.kind, "A.PCX"), c.message);
  }
  // 21 characters of text and 300 of name would be 321; the message is cut to 255.
  EXPECT_EQ(pcx::FileErrorMessage(pcx::ReadFailed, std::string(300, 'N')).size(), 255u);
}

TEST_F(PcxDisplayTest, NoPendingResultNoReport) {
  Start();
  pcx::Pcx.Display.FileName = "A.PCX";
  EXPECT_FALSE(pcx::ReportFileError(pcx::CloseFailed));
  // Plants a pending failure without touching a file. The first report reads and so clears it,
  // which is why the same call returns false the second time.
  platform::SetIoResult(100);
  EXPECT_TRUE(pcx::ReportFileError(pcx::ReadFailed));
  EXPECT_EQ(ScreenText(), "Error reading file - A.PCX");
  EXPECT_EQ(Beeps(), 1);
  EXPECT_FALSE(pcx::ReportFileError(pcx::ReadFailed)) << "reading the result cleared it";
}

struct HeightCase {
  const char* name;
  int height;
  uint8_t mode;
  int first_row;  // where the picture's first line lands
};

// The number in the extension wins over the height: P16, X13 and P14 give modes 16, 13 and 14
// (10h, 0Dh, 0Eh). For A.PCX the height picks 0Eh at 200 lines, 10h from 201 to 350 and 12h at
// 351. The first row is half the spare lines rounded down, (350 - 201) / 2 = 74 and (480 - 351) /
// 2 = 64, and 0 when the picture is taller than the screen, as with 480 lines in mode 0Dh.
TEST_F(PcxDisplayTest, FourPlaneModeFromNameAndHeightWithCentring) {
  for (const HeightCase c : {HeightCase{"A.PCX", 200, 0x0E, 0}, HeightCase{"A.PCX", 201, 0x10, 74},
                             HeightCase{"A.PCX", 350, 0x10, 0}, HeightCase{"A.PCX", 351, 0x12, 64},
                             HeightCase{"A.P16", 200, 0x10, 75}, HeightCase{"A.X13", 480, 0x0D, 0},
                             HeightCase{"A.P14", 199, 0x0E, 0}, HeightCase{"A.P14", 198, 0x0E, 1}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.height));
    Start();
    Put(c.name, WritePcx(Flat(640, c.height, 4, 1, 15)));
    pcx::ShowPcx(std::string("C:\\") + c.name, 1);
    EXPECT_EQ(CountEvents("\"requested\":" + std::to_string(c.mode) + ","), 1);
    TearDown();
    // The same again without the final text-mode set, to see the rows.
    Start();
    Put(c.name, WritePcx(Flat(640, c.height, 4, 1, 15)));
    // ShowPcx is bypassed here, so the test itself takes the extension number from the name and
    // stores it where the mode choice reads it.
    pcx::Pcx.Display.ExtensionNumber = pcx::ReadPcxNameRules(c.name).extension_number;
    pcx::DisplayPcxFile(std::string("C:\\") + c.name);
    const int row_bytes = c.mode == 0x0D ? 40 : 80;
    // Colour 15 sets all four planes, so plane 2 stands for any of them. The row above must still
    // be empty, which pins the first row from both sides.
    EXPECT_EQ(Plane(2)[c.first_row * row_bytes], 0xFF);
    if (c.first_row > 0) {
      EXPECT_EQ(Plane(2)[(c.first_row - 1) * row_bytes], 0x00);
    }
    TearDown();
  }
}

TEST_F(PcxDisplayTest, OnlyScreenRowsAreWritten) {
  Start();
  // A 100-line picture whose window starts at row 150: centring moves it to 200, below the
  // screen; nothing may land past the 64000 bytes of the picture.
  Options o;
  // Centring adds (200 - 100) / 2 = 50 rows to the window's top of 150, which gives row 200, the
  // first one below the screen.
  o.y_min = 150;
  Put("LOW.PCX", WritePcx(Flat(320, 100, 1, 8, 9), o));
  pcx::DisplayPcxFile("C:\\LOW.PCX");
  EXPECT_EQ(Mode(), 0x13);
  for (size_t i = 0; i < 65536; ++i) ASSERT_EQ(Linear()[i], 0) << i;
  EXPECT_EQ(Beeps(), 0);
}

TEST_F(PcxDisplayTest, NegativeTopShowsTheLowerPart) {
  Start();
  Picture p(320, 210, 1, 8);
  for (int y = 0; y < 210; ++y) std::fill_n(p.pixels.begin() + y * 320, 320, static_cast<uint8_t>(y));
  Options o;
  o.y_min = -10;
  Put("TALL.PCX", WritePcx(p, o));
  pcx::DisplayPcxFile("C:\\TALL.PCX");
  EXPECT_EQ(Linear()[0], 10);
  EXPECT_EQ(Linear()[189 * 320], 199);
  EXPECT_EQ(Linear()[190 * 320], 0) << "at most 200 lines are decoded, from the window's top";
}

TEST_F(PcxDisplayTest, RunsCrossingLinesDecodeAsOneStream) {
  Start();
  Picture p(40, 20, 1, 8);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i / 50) * 7);
  Options o;
  o.runs_cross_lines = true;
  o.bytes_per_line = 40;
  Put("RUNS.PCX", WritePcx(p, o));
  pcx::DisplayPcxFile("C:\\RUNS.PCX");
  for (int y = 0; y < 20; ++y) {
    // The centred picture starts at row (200 - 20) / 2 = 90 and column (320 - 40) / 2 = 140.
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Linear()[(y + 90) * 320 + 140 + x], p.At(x, y)) << x << "," << y;
  }
}

TEST_F(PcxDisplayTest, TrailerIsReadExactly769BytesFromTheEnd) {
  Start();
  auto file = Gradient256(64, 64);
  // Padding between the picture data and the trailer (some writers leave it).
  file.insert(file.end() - 769, 20, 0xC5);
  Put("PAD.PCX", file);
  pcx::DisplayPcxFile("C:\\PAD.PCX");
  EXPECT_EQ(machine().video().Dac()[255], (platform::DacEntry{63, 32, 0}));
  // Row 68 and column 128 are the top left of a centred 64 x 64 picture, so this is pixel (3, 4),
  // value 7.
  EXPECT_EQ(Linear()[(68 + 4) * 320 + 128 + 3], 7) << "the data was read from byte 128";
}

TEST_F(PcxDisplayTest, MissingTrailerGivesGreyLevelsAndDataFromByte128) {
  Start();
  // Earlier colours in the table must not leak into this picture.
  Put("COLOUR.PCX", Gradient256(64, 64));
  Put("GREY.PCX", Gradient256(64, 64, false));
  pcx::DisplayPcxFile("C:\\COLOUR.PCX");
  pcx::DisplayPcxFile("C:\\GREY.PCX");
  EXPECT_EQ(Mode(), 0x13);
  EXPECT_EQ(Beeps(), 0);
  EXPECT_EQ(machine().video().Dac()[200], (platform::DacEntry{50, 50, 50}));
  EXPECT_EQ(Linear()[(68 + 4) * 320 + 128 + 3], 7);
}

// A version-5 file has its trailer looked for 769 bytes before its end whatever its size: one
// shorter than that is reported at the close, and one whose marker is not there has the text
// mode set once more before the picture's mode. Other versions have theirs looked for only where
// there is room for one, and quietly.
TEST_F(PcxDisplayTest, OnlyAVersion5FileTooShortForItsTrailerIsReported) {
  struct Case {
    uint8_t version;
    bool short_file;
    int beeps;
    uint8_t mode;
    int text_mode_sets;
  };
  const Case cases[] = {
      {5, true, 1, 0x03, 1}, {0, true, 0, 0x13, 0}, {5, false, 0, 0x13, 1}, {0, false, 0, 0x13, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.short_file ? " short" : " without its marker"));
    Start();
    // 8 x 2 pixels stay far below 769 bytes even with the 128-byte header; the 64 x 64 picture is
    // larger than that. The next check holds the writer to it.
    auto file = Gradient256(c.short_file ? 8 : 64, c.short_file ? 2 : 64, false);
    ASSERT_EQ(file.size() < 769, c.short_file);
    file[1] = c.version;
    Put("S.PCX", file);
    pcx::DisplayPcxFile("C:\\S.PCX");
    EXPECT_EQ(Beeps(), c.beeps);
    EXPECT_EQ(Mode(), c.mode);
    if (c.beeps != 0) {
      EXPECT_EQ(ScreenText(), "Error closing file - C:\\S.PCX - disk may be full");
    }
    // The comma closes the number, so 3 does not match a mode such as 30. For the short version-5
    // file the sum is 1 + 1 = 2: the trailer that was not found, then the alert at the close.
    EXPECT_EQ(CountEvents("\"requested\":3,"), c.text_mode_sets + c.beeps);
    EXPECT_EQ(CountEvents("\"requested\":19,"), 1);
    EXPECT_EQ(platform::IoResult(), 0);
    TearDown();
  }
}

TEST_F(PcxDisplayTest, EveryVersionButThreeTakesItsColoursFromTheTrailer) {
  for (const uint8_t version : {0, 2, 4, 5}) {
    SCOPED_TRACE(int{version});
    Start();
    auto file = Gradient256(16, 16);
    file[1] = version;
    Put("V.PCX", file);
    pcx::DisplayPcxFile("C:\\V.PCX");
    EXPECT_EQ(machine().video().Dac()[200], (platform::DacEntry{50, 32, 13}));
    TearDown();
  }
  // Version 3 keeps the colours of the mode set.
  Start();
  auto file = Gradient256(16, 16);
  file[1] = 3;
  Put("V.PCX", file);
  // Sets the mode alone first to learn colour 200 as the mode set leaves it; the display must end
  // with the same colour although the file has a trailer.
  pcx::SetBiosMode(0x13);
  const platform::DacEntry mode_set = machine().video().Dac()[200];
  pcx::DisplayPcxFile("C:\\V.PCX");
  EXPECT_EQ(machine().video().Dac()[200], mode_set);
  EXPECT_EQ(VideoBiosCalls(0x1012), 0);
}

TEST_F(PcxDisplayTest, LinesPastTheEndOfTheDataShowColourZero) {
  Start();
  Put("FULL.PCX", WritePcx(Flat(320, 200, 1, 8, 0x33)));
  auto cut = WritePcx(Flat(320, 200, 1, 8, 0x44));
  cut.resize(128 + 50);  // about 9 lines of runs of 63
  cut[1] = 3;  // version 3: no trailer is looked for, which a file this short could not hold
  Put("CUT.PCX", cut);
  pcx::DisplayPcxFile("C:\\FULL.PCX");
  pcx::DisplayPcxFile("C:\\CUT.PCX");
  EXPECT_EQ(Beeps(), 0) << "reaching the end of the file is no I/O failure";
  EXPECT_EQ(Linear()[0], 0x44);
  // 50 bytes hold at most 25 runs of 63, or 1575 pixels, less than five lines of 320, so row 150
  // lies far past the data. The full picture shown before must leave no 33h here.
  EXPECT_EQ(Linear()[150 * 320], 0x00);
}

TEST_F(PcxDisplayTest, ShowPcxRefusesNamesAndMonochromeWithABeepOnly) {
  struct Case {
    DisplayClass display;
    const char* name;
  };
  // A wrong extension, none at all, a dot in the directory part, small letters, and a monochrome
  // adapter with a good name. Only CAT.PCX exists, but no case gets as far as an open, so the
  // other files need not be there.
  for (const Case c : {Case{DisplayClass::Vga, "C:\\CAT.BMP"}, Case{DisplayClass::Vga, "C:\\CAT"},
                       Case{DisplayClass::Vga, "C:\\PIC.S\\CAT.PCX"}, Case{DisplayClass::Vga, "C:\\CAT.pcx"},
                       Case{DisplayClass::Mono, "C:\\CAT.PCX"}}) {
    SCOPED_TRACE(c.name);
    Start(c.display);
    Put("CAT.PCX", Gradient256(8, 8));
    pcx::ShowPcx(c.name, 0);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(CountEvents("\"ev\":\"open\""), 0);
    TearDown();
  }
}

TEST_F(PcxDisplayTest, ShowPcxWaitsForAKeyAndConsumesBothCodesOfAnExtendedKey) {
  Start();
  Put("CAT.PCX", Gradient256(8, 8));
  host().ScheduleKey(2'000'000'000, 0x4800);  // Up: 0, then its scan code
  pcx::ShowPcx("C:\\CAT.PCX", 0);
  EXPECT_GE(machine().NowNs(), 2'000'000'000);
  EXPECT_TRUE(machine().keyboard().Empty());
  // Had the scan code been left, the shell would read 48h before the next key.
  machine().keyboard().Push(0x1E41);
  EXPECT_EQ(toolkit::ReadKey(), 0x41);
  EXPECT_EQ(Mode(), 3);
  EXPECT_EQ(CountEvents("\"requested\":19"), 1);
}

TEST_F(PcxDisplayTest, TimedShowLeavesKeysForTheShell) {
  Start();
  Put("CAT.PCX", Gradient256(8, 8));
  // This key arrives one second into a five-second view. It must neither end the view nor be taken
  // from the buffer.
  host().ScheduleKey(1'000'000'000, 0x1C0D);
  const int64_t start = machine().NowNs();
  pcx::ShowPcx("C:\\CAT.PCX", 5);
  EXPECT_GE(machine().NowNs() - start, 5'000'000'000);
  EXPECT_LT(machine().NowNs() - start, 6'000'000'000);
  EXPECT_FALSE(machine().keyboard().Empty());
  EXPECT_EQ(Mode(), 3);
}

TEST_F(PcxDisplayTest, LongTimedShowIsNotCutShort) {
  Start();
  host().SetDeadline(200'000'000'000);
  Put("CAT.PCX", Gradient256(8, 8));
  const int64_t start = machine().NowNs();
  // 66 seconds are 66000 ms; a count kept in 16 bits would wrap to 464 ms and end the view early.
  // The deadline above is 200 s, well past the end of the wait.
  pcx::ShowPcx("C:\\CAT.PCX", 66);
  EXPECT_GE(machine().NowNs() - start, 66'000'000'000);
}

TEST_F(PcxDisplayTest, FailedShowEndsInAClearTextScreen) {
  Start();
  host().ScheduleKey(1'000'000'000, 0x1C0D);
  pcx::ShowPcx("C:\\GONE.PCX", 0);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(Mode(), 3);
  EXPECT_EQ(ScreenText(), "") << "the final text-mode set clears the message";
  EXPECT_EQ(CountEvents("\"ev\":\"mode\""), 2);
}

TEST_F(PcxDisplayTest, CgaPictureInMode04WithPaletteFromTheName) {
  Start(DisplayClass::Cga);
  Options o;
  o.palette16[1][0] = 0x20;  // asks for selection 1
  Put("RINGS.P42", WritePcx(Flat(320, 200, 1, 2, 2), o));
  // DisplayPcxFile is called directly, so the test supplies the number from the extension P42. Its
  // selection 2 wins over the 1 in the header.
  pcx::Pcx.Display.ExtensionNumber = 42;
  pcx::DisplayPcxFile("C:\\RINGS.P42");
  EXPECT_EQ(Mode(), 0x04);
  EXPECT_EQ(machine().video().CgaPalette(), 0) << "selection 2 acts as palette 0";
  // Four pixels of value 2 make 10101010b, or AAh. Mode 04h keeps even rows from offset 0 and odd
  // rows from 8192, so the two checks cover rows 0 and 1.
  EXPECT_EQ(Cga()[0], 0xAA);
  EXPECT_EQ(Cga()[8192], 0xAA);
}

}  // namespace
