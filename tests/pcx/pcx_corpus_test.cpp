// Every third-party PCX file of the corpus, and the animation files that reach the picture path
// by name: each is shown in the mode its layout calls for, or refused with its message, and
// nothing else happens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iomanip>
#include <ostream>

#include "pcx/pcx_display.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_palette.h"
#include "pcx_fixture.h"
#include "platform/runtime.h"

namespace {

using platform::DisplayClass;

// Expected alert texts, compared whole with the text on the screen, so they must match the display
// code character for character.
constexpr const char* kNotValid = "This is not a valid PCX image file.";
constexpr const char* kWrongFormat = "PCX file in wrong format - must be a CGA, EGA, VGA, or MCGA image";
constexpr const char* kNotSupported = "Mode not supported";

// One file on one adapter. The adapter is part of the case because it can change the outcome:
// pcx/EGA16.PCX is shown in mode 0Eh on an EGA and refused on a CGA.
struct CorpusCase {
  const char* file;  // under corpus/
  DisplayClass display;
  uint8_t mode;         // the mode left after the display; 3 after an alert
  const char* message;  // the alert's message, or "" for none
};

// GoogleTest finds this overload by argument type and uses it in failure messages in place of a
// dump of the struct's bytes. The mode goes through int because a uint8_t would be printed as a
// character; 0x06 comes out as 06h.
void PrintTo(const CorpusCase& c, std::ostream* os) {
  *os << c.file << " on " << platform::DisplayClassName(c.display) << ", mode "
      << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << int{c.mode} << "h"
      << (*c.message != '\0' ? ", alert" : "");
}

// WithParamInterface adds the parameter to a fixture that has its own base. The TEST_F tests below
// share the class but have no parameter, so they must not call GetParam().
class PcxCorpusTest : public pcx_test::PcxMachineTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(PcxCorpusTest, ShownOrRefusedAsItsLayoutCallsFor) {
  RETROVIEW_NEED_CORPUS();
  const CorpusCase& c = GetParam();
  const auto source = testing_support::CorpusDir() / c.file;
  ASSERT_TRUE(std::filesystem::exists(source)) << source;
  const auto bytes = testing_support::ReadFileBytes(source);
  const std::string name = std::filesystem::path(c.file).filename().string();
  Start(c.display);
  // A read-only copy, as the corpus is and as files of a CD-ROM are: access mode 2 opens it.
  Put(name, bytes);
  ::chmod((root().path() / name).c_str(), 0444);
  pcx::DisplayPcxFile("C:\\" + name);
  EXPECT_EQ(Mode(), c.mode);
  const bool alerted = *c.message != '\0';
  EXPECT_EQ(Beeps(), alerted ? 1 : 0);
  if (alerted) {
    EXPECT_EQ(ScreenText(), c.message);
  }
  // One close in both outcomes: a refused file has been opened by then and must not stay open.
  EXPECT_EQ(CountEvents("\"ev\":\"close\""), 1);
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_EQ(testing_support::ReadFileBytes(root().path() / name), bytes) << "the file is never changed";
}

// The rows name flc/ files too: DisplayPcxFile gets them directly here, without the name check of
// ShowPcx, so they are opened and then refused as not valid.
INSTANTIATE_TEST_SUITE_P(
    Corpus, PcxCorpusTest,
    ::testing::Values(
        CorpusCase{"pcx/ALLEGRO.PCX", DisplayClass::Vga, 0x13, ""},
        CorpusCase{"pcx/MYSHA.PCX", DisplayClass::Vga, 0x13, ""},
        CorpusCase{"pcx/DEMOMAP.PCX", DisplayClass::Mcga, 0x13, ""},
        CorpusCase{"pcx/CGABW.PCX", DisplayClass::Cga, 0x06, ""},
        CorpusCase{"pcx/CGAFSD.PCX", DisplayClass::Cga, 0x04, ""},
        CorpusCase{"pcx/CGATST1.PCX", DisplayClass::Ega, 0x04, ""},
        CorpusCase{"pcx/CGARGBI.PCX", DisplayClass::Vga, 0x04, ""},
        CorpusCase{"pcx/SETUP.PCX", DisplayClass::Vga, 0x13, ""},
        CorpusCase{"pcx/PLANET.PCX", DisplayClass::Vga, 0x13, ""},
        CorpusCase{"pcx/ODDSTRID.PCX", DisplayClass::Vga, 0x13, ""},
        CorpusCase{"pcx/EGA16.PCX", DisplayClass::Ega, 0x0E, ""},
        CorpusCase{"pcx/EGA16.PCX", DisplayClass::Cga, 3, kNotSupported},
        CorpusCase{"pcx/ROSE.PCX", DisplayClass::Vga, 0x0E, ""},
        CorpusCase{"pcx/TINY.PCX", DisplayClass::Vga, 0x0E, ""},
        CorpusCase{"pcx/MICHELLE.PCX", DisplayClass::Vga, 0x06, ""},
        CorpusCase{"pcx/PIL184.PCX", DisplayClass::Vga, 0x06, ""},
        CorpusCase{"pcx/MONO.PCX", DisplayClass::Vga, 0x06, ""},
        CorpusCase{"pcx/MASK.PCX", DisplayClass::Vga, 3, kWrongFormat},
        CorpusCase{"pcx/PCXPSP.PCX", DisplayClass::Vga, 3, kWrongFormat},
        CorpusCase{"pcx/DICERGBA.PCX", DisplayClass::Vga, 3, kWrongFormat},
        CorpusCase{"pcx/ICONDOC.PCX", DisplayClass::Vga, 3, kWrongFormat},
        CorpusCase{"pcx/PLANES2.PCX", DisplayClass::Vga, 3, kWrongFormat},
        CorpusCase{"pcx/INDEX4.PCX", DisplayClass::Vga, 3, kWrongFormat},
        CorpusCase{"pcx/RGB4V2.PCX", DisplayClass::Vga, 0x0E, ""},
        CorpusCase{"pcx/UNCOMP8.PCX", DisplayClass::Vga, 3, kNotValid},
        CorpusCase{"pcx/CCBUG.PCX", DisplayClass::Vga, 0x13, ""},
        CorpusCase{"pcx/CCBUG.PCX", DisplayClass::Ega, 3, kNotSupported},
        CorpusCase{"pcx/GMARBLES.PCX", DisplayClass::Vga, 0x13, ""},
        CorpusCase{"flc/SUN.CEL", DisplayClass::Vga, 3, kNotValid},
        CorpusCase{"flc/2422.FLC", DisplayClass::Vga, 3, kNotValid},
        CorpusCase{"flc/TEST.FLC", DisplayClass::Vga, 3, kNotValid},
        CorpusCase{"flc/HEXPAT.FLC", DisplayClass::Vga, 3, kNotValid}),
    [](const ::testing::TestParamInfo<CorpusCase>& info) {
      // Test names must be unique and hold only letters, digits and underscores. The adapter is
      // appended because EGA16.PCX and CCBUG.PCX each have two rows, and the loop turns the dot
      // into an underscore, giving a name that starts with EGA16_PCX_.
      std::string name = std::filesystem::path(info.param.file).filename().string() + "_" +
                         std::string(platform::DisplayClassName(info.param.display));
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(PcxCorpusTest, TrailerColoursReachTheDac) {
  RETROVIEW_NEED_CORPUS();
  const auto bytes = testing_support::ReadFileBytes(testing_support::CorpusDir() / "pcx/ALLEGRO.PCX");
  // The trailer is a marker byte and 256 x 3 colour bytes, 769 in all. The check also keeps
  // bytes.size() - 768 from wrapping.
  ASSERT_GT(bytes.size(), 769u);
  Start();
  Put("ALLEGRO.PCX", bytes);
  pcx::DisplayPcxFile("C:\\ALLEGRO.PCX");
  const auto& dac = machine().video().Dac();
  const size_t trailer = bytes.size() - 768;
  for (size_t i = 0; i < 256; ++i) {
    // File colours have 8 bits and DAC entries 6, so the two low bits go: 255 becomes 63 and 128
    // becomes 32.
    for (size_t c = 0; c < 3; ++c) ASSERT_EQ(dac[i][c], bytes[trailer + i * 3 + c] >> 2) << i;
  }
}

// ShowPcx judges the name before it touches the file: one beep, no open in the trace, and the
// screen in text mode.
TEST_F(PcxCorpusTest, AnimationNamesOnlyBeepOnThePicturePath) {
  RETROVIEW_NEED_CORPUS();
  for (const char* file : {"SUN.CEL", "2422.FLC", "TEST.FLC", "HEXPAT.FLC"}) {
    SCOPED_TRACE(file);
    Start();
    Put(file, testing_support::ReadFileBytes(testing_support::CorpusDir() / "flc" / file));
    pcx::ShowPcx(std::string("C:\\") + file, 0);
    EXPECT_EQ(Beeps(), 1);
    EXPECT_EQ(CountEvents("\"ev\":\"open\""), 0);
    EXPECT_EQ(Mode(), 3);
    // Ends this round's machine so that the next Start() counts beeps and events from zero.
    // GoogleTest calls TearDown() once more after the body.
    TearDown();
  }
}

}  // namespace
