// --export and record FILE.gif as a person uses them: the GIF decoded again with giflib, picture
// by picture, against the recording of the same run, the corpus's frame hashes and `shot`.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"
#include "e2e/views_pcx_files.h"
#include "host/outputs/gif_writer.h"
#include "host/outputs/export.h"
#include "host/cli/options.h"
#include "host/cli/run.h"
#include "platform/sha256.h"
#include "support/gif_decode.h"
#include "support/machine_fixture.h"
#include "tools/demo.h"
#include "viewer/viewer.h"

namespace views {
namespace {

// What a GIF shows, picture by picture, drawn one over the other as its frames say.
struct GifPictures {
  bool ok = false;
  int loop_count = -1;  // NETSCAPE2.0's, -1 without one
  std::vector<Image> pictures;
  std::vector<int> delays_cs;
};

GifPictures DecodeGif(const fs::path& path) {
  const testing_support::DecodedGif gif = testing_support::DecodeGifFile(path);
  GifPictures out{gif.ok, gif.loop_count, {}, gif.delays_cs};
  for (size_t i = 0; i < gif.screens.size(); ++i) {
    // Each frame is drawn over the last one and stays, so no frame may undo another.
    if (gif.screens.size() > 1) {
      EXPECT_EQ(gif.disposals[i], DISPOSE_DO_NOT);
    }
    Image picture;
    picture.width = gif.width;
    picture.height = gif.height;
    for (const uint32_t dot : gif.screens[i]) {
      picture.rgb.insert(picture.rgb.end(), {static_cast<uint8_t>(dot >> 16), static_cast<uint8_t>(dot >> 8),
                                             static_cast<uint8_t>(dot)});
    }
    out.pictures.push_back(std::move(picture));
  }
  return out;
}

using ExportResult = testing_support::RunResult;

ExportResult Export(const ViewerSession& session, const std::string& start, const fs::path& out, bool aspect = false,
                    int16_t speed = -1) {
  host::Options options;
  options.start_dir = (session.Drive() / start).string();
  options.root = session.Drive().string();
  options.export_path = out.string();
  options.aspect = aspect;
  options.speed = speed;
  return testing_support::RunKeepingErrors([&] { return host::RunExport(options); });
}

// The pictures of the animation's mode that a recording of one pass holds, and the time the
// pass ended: the retrace at which the text mode came back.
struct Pass {
  std::vector<RecordEntry> pictures;
  double end_ms = 0;
};

Pass RecordedPass(const ViewerSession& session, const std::string& start, int16_t speed = -1) {
  RunSettings settings;
  settings.start = start;
  settings.loops = 1;
  settings.speed = speed;
  const RunResult run = session.Run("until-mode 13\nrecord @/frames\nuntil-mode 3\nrecord off\nkey Esc\n", settings);
  EXPECT_EQ(run.status, 0) << run.errors;
  Pass pass;
  for (const RecordEntry& entry : session.ReadRecording("frames")) {
    if (entry.picture.width != 320) {
      pass.end_ms = entry.ms;
      break;
    }
    pass.pictures.push_back(entry);
  }
  return pass;
}

TEST(Export, TheGifShowsThePicturesOfTheRecordingForTheTimesTheyWereShown) {
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"STEPS.FLI", ColourSteps(3, 6)},
      {"KINDS.FLI", EveryKindOfChunk().Bytes()},
      {"SLOW.FLI", ColourSteps(40, 3)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ViewerSession session;
    session.AddFile(name, bytes);
    const Pass pass = RecordedPass(session, name);
    ASSERT_FALSE(pass.pictures.empty());
    ASSERT_GT(pass.end_ms, pass.pictures.back().ms);

    const ExportResult result = Export(session, name, session.Out("a.gif"));
    ASSERT_EQ(result.status, 0) << result.errors;
    const GifPictures gif = DecodeGif(session.Out("a.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.loop_count, 0);
    ASSERT_EQ(gif.pictures.size(), pass.pictures.size());
    double shown_cs = 0;
    for (size_t k = 0; k < gif.pictures.size(); ++k) {
      EXPECT_TRUE(gif.pictures[k] == pass.pictures[k].picture) << "picture " << k + 1;
      const double until = k + 1 < pass.pictures.size() ? pass.pictures[k + 1].ms : pass.end_ms;
      shown_cs += gif.delays_cs[k];
      // Each end within half a hundredth of its true time: the rounding is carried.
      EXPECT_NEAR(shown_cs * 10, until - pass.pictures[0].ms, 5.0) << "picture " << k + 1;
    }

    // The same recording made by a script is the same file.
    RunSettings settings;
    settings.start = name;
    settings.loops = 1;
    const RunResult run = session.Run("until-mode 13\nrecord @/s.gif\nuntil-mode 3\nwait 300\nrecord off\nkey Esc\n", settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(testing_support::ReadFileBytes(session.Out("s.gif")), testing_support::ReadFileBytes(session.Out("a.gif")));
  }
}

// Browsers show a delay under 2 hundredths as a tenth of a second: at every speed each picture
// lasts at least 2, and is the one the screen showed at the hundredth it begins; the delays add
// up to the pass.
TEST(Export, EveryDelayIsTwoHundredthsOrMoreAtEverySpeed) {
  ViewerSession session;
  session.AddFile("STEPS.FLI", ColourSteps(5, 30));
  for (const int16_t speed : {0, 1, 2, 3}) {
    SCOPED_TRACE(speed);
    const Pass pass = RecordedPass(session, "STEPS.FLI", speed);
    ASSERT_GT(pass.pictures.size(), 20u);
    const ExportResult result = Export(session, "STEPS.FLI", session.Out("a.gif"), false, speed);
    ASSERT_EQ(result.status, 0) << result.errors;
    const GifPictures gif = DecodeGif(session.Out("a.gif"));
    ASSERT_TRUE(gif.ok);
    const auto cs_from_start = [&](double ms) {
      return host::CentisecondsAt(std::llround((ms - pass.pictures[0].ms) * 1e6));
    };
    int64_t start_cs = 0;
    for (size_t k = 0; k < gif.pictures.size(); ++k) {
      EXPECT_GE(gif.delays_cs[k], 2) << "picture " << k + 1;
      size_t shown = 0;
      while (shown + 1 < pass.pictures.size() && cs_from_start(pass.pictures[shown + 1].ms) <= start_cs) ++shown;
      const bool last = k + 1 == gif.pictures.size() && gif.pictures[k] == pass.pictures.back().picture;
      EXPECT_TRUE(last || gif.pictures[k] == pass.pictures[shown].picture) << "picture " << k + 1;
      start_cs += gif.delays_cs[k];
    }
    EXPECT_EQ(start_cs, cs_from_start(pass.end_ms));
    if (speed >= 2) {
      EXPECT_EQ(gif.pictures.size(), pass.pictures.size()) << "nothing to merge";
    }
  }
}

// The demo's sound animation: its tune is frame 1, read while the screen is still blank, and
// lasts longer than a pass. The GIF is of the pictures only, the first shown from the start;
// the WAV holds the whole tune.
TEST(Export, TheDemosSoundAnimationIsItsPicturesAndItsWholeTune) {
  ViewerSession session;
  demo::WriteDemoAnimations(session.Drive());
  const Pass pass = RecordedPass(session, "ANIM/SOUND.FLI");
  ASSERT_EQ(pass.pictures.size(), 21u) << "the blank screen, then 20 pictures";
  const ExportResult result = Export(session, "ANIM/SOUND.FLI", session.Out("s.gif"));
  ASSERT_EQ(result.status, 0) << result.errors;
  const GifPictures gif = DecodeGif(session.Out("s.gif"));
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.pictures.size(), 20u);
  for (size_t k = 0; k < gif.pictures.size(); ++k) {
    EXPECT_TRUE(gif.pictures[k] == pass.pictures[k + 1].picture) << "picture " << k + 1;
  }
  int gif_cs = 0;
  for (const int delay : gif.delays_cs) gif_cs += delay;
  EXPECT_NEAR(gif_cs * 10.0, pass.end_ms - pass.pictures[0].ms, 10.0);

  const std::vector<uint8_t> wav = testing_support::ReadFileBytes(session.Out("s.wav"));
  ASSERT_GT(wav.size(), 44u);
  const uint32_t rate = wav[24] | wav[25] << 8 | wav[26] << 16 | uint32_t{wav[27]} << 24;
  EXPECT_EQ(rate, 11111u);
  size_t last = wav.size();
  while (last > 44 && wav[last - 1] == 0x80) --last;
  EXPECT_NEAR(static_cast<double>(last - 44) / rate, 2.2, 0.01) << "the whole tune";
  EXPECT_GT(static_cast<double>(last - 44) / rate * 100, gif_cs + 30) << "longer than the pass";
}

uint32_t WavRate(const std::vector<uint8_t>& wav) {
  return wav.size() < 44 ? 0 : wav[24] | wav[25] << 8 | wav[26] << 16 | uint32_t{wav[27]} << 24;
}

// A sound frame of one sample at time constant 255, which asks for 1 MHz, read before two
// pictures that the header's speed shows for the given while each.
std::vector<uint8_t> OneSampleAtAMegahertz(uint16_t speed) {
  fli_writer::Options options;
  options.speed = speed;
  const std::vector<fli_writer::PictureFrame> pictures{{fli_writer::BlankPicture(1), fli_writer::GreyPalette()},
                                                      {fli_writer::BlankPicture(2), fli_writer::GreyPalette()}};
  return fli_writer::WriteFli(pictures, options, {{0, fli_writer::MakeVocImage(std::vector<uint8_t>{0xC0}, 1'000'000)}});
}

// A sound cannot make an output of any size: the card plays at its own fastest rate at most,
// and an export that would run past its limit of machine time stops with a message, status 2
// and nothing written.
TEST(Export, AHostileSoundMakesNoOutputOfUnboundedSize) {
  ViewerSession session;
  session.AddFile("SLOW.FLI", OneSampleAtAMegahertz(65535));  // a quarter of an hour a frame
  session.AddFile("FAIR.FLI", OneSampleAtAMegahertz(400));    // 5.6 s a frame
  host::Options options;
  options.root = session.Drive().string();
  options.start_dir = (session.Drive() / "SLOW.FLI").string();
  options.export_path = session.Out("a.gif").string();
  options.max_duration_ms = 10 * 60'000;
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::RunExport(options), 2);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("retroview: cannot export '" + options.start_dir +
                        "': it would run for more than 10 minutes of machine time"),
            std::string::npos)
      << errors;
  EXPECT_FALSE(fs::exists(session.Out("a.gif")));
  EXPECT_FALSE(fs::exists(session.Out("a.wav")));

  const ExportResult fair = Export(session, "FAIR.FLI", session.Out("b.gif"));
  ASSERT_EQ(fair.status, 0) << fair.errors;
  const std::vector<uint8_t> wav = testing_support::ReadFileBytes(session.Out("b.wav"));
  EXPECT_EQ(WavRate(wav), 22'727u) << "the card's fastest rate, not the megahertz asked for";
  int gif_cs = 0;
  for (const int delay : DecodeGif(session.Out("b.gif")).delays_cs) gif_cs += delay;
  EXPECT_NEAR(static_cast<double>(wav.size() - 44) / 22'727, gif_cs / 100.0, 0.05) << "as long as the pass";
}

// The hash of a picture as the DAC holds it: 6 bits a colour value.
std::string DacHash(const Image& picture) {
  std::vector<uint8_t> dac(picture.rgb.size());
  for (size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<uint8_t>(picture.rgb[i] >> 2);
  return platform::Sha256Hex(dac);
}

TEST(Export, TheCorpusAnimationsShowEveryFrameOfOnePass) {
  RETROVIEW_NEED_CORPUS();
  for (const auto& [name, hashes] : testing_support::CorpusFrameHashes()) {
    SCOPED_TRACE(name);
    ViewerSession session;
    // A read-only copy, as the corpus is and as files of a CD-ROM are.
    ::chmod(session.AddFileFrom(name, testing_support::CorpusDir() / "fli" / name).c_str(), 0444);
    const ExportResult result = Export(session, name, session.Out("a.gif"));
    ASSERT_EQ(result.status, 0) << result.errors;
    const GifPictures gif = DecodeGif(session.Out("a.gif"));
    ASSERT_TRUE(gif.ok);
    // Frames 1 to N; frames that change nothing are part of the one before.
    std::vector<std::string> want;
    for (size_t k = 0; k + 1 < hashes.size(); ++k) {
      if (want.empty() || want.back() != hashes[k]) want.push_back(hashes[k]);
    }
    std::vector<std::string> got;
    for (const Image& picture : gif.pictures) got.push_back(DacHash(picture));
    EXPECT_EQ(got, want);
    for (const int delay : gif.delays_cs) EXPECT_GE(delay, 2);
  }
}

struct PictureFile {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<PictureFile> Pictures() {
  return {
      {"VGA.PCX", pcx_writer::WritePcx(Values(320, 200, 1, 8, 7), With256(7))},
      {"EGA.P16", pcx_writer::WritePcx(Values(640, 350, 4, 1, 3), With16(3))},
      {"CGA.P41", pcx_writer::WritePcx(Values(320, 200, 1, 2, 5), CgaHeader(0x20, 0x00))},
  };
}

TEST(Export, APictureIsWhatShotTakes) {
  for (const PictureFile& file : Pictures()) {
    SCOPED_TRACE(file.name);
    ViewerSession session;
    session.AddFile(file.name, file.bytes);
    RunSettings settings;
    settings.start = file.name;
    const RunResult run = session.Run("until-idle\nshot @/shot.png\nkey Esc x2\n", settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    const Image shot = ReadPng(session.Out("shot.png"));
    ASSERT_GT(shot.width, 0);

    ASSERT_EQ(Export(session, file.name, session.Out("a.png")).status, 0);
    EXPECT_EQ(testing_support::ReadFileBytes(session.Out("a.png")), testing_support::ReadFileBytes(session.Out("shot.png")));
    ASSERT_EQ(Export(session, file.name, session.Out("a.gif")).status, 0);
    const GifPictures gif = DecodeGif(session.Out("a.gif"));
    ASSERT_EQ(gif.pictures.size(), 1u);
    EXPECT_TRUE(gif.pictures[0] == shot);

    // At 4:3: every dot of the grid where whole pixels fill the screen, smoothed otherwise; a
    // dot inside a block of one colour keeps it either way.
    ASSERT_EQ(Export(session, file.name, session.Out("wide.png"), true).status, 0);
    const Image wide = ReadPng(session.Out("wide.png"));
    EXPECT_EQ(wide.width, 640);
    EXPECT_EQ(wide.height, 480);
    int same = 0, inside = 0;
    for (int y = 1; y + 1 < shot.height; ++y) {
      for (int x = 1; x + 1 < shot.width; ++x) {
        const uint32_t c = shot.At(x, y);
        bool flat = true;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) flat = flat && shot.At(x + dx, y + dy) == c;
        }
        if (!flat) continue;
        ++inside;
        same += wide.At((2 * x + 1) * 640 / (2 * shot.width), (2 * y + 1) * 480 / (2 * shot.height)) == c;
      }
    }
    EXPECT_EQ(same, inside);
  }
}

TEST(Export, AFileTheViewerRefusesOrCannotFinishWritesNothing) {
  ViewerSession session;
  session.AddFile("BAD.PCX", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'c', 'x'});
  std::vector<uint8_t> cut = ColourSteps(3, 6);
  cut.resize(cut.size() * 2 / 3);
  session.AddFile("CUT.FLI", cut);
  session.AddFile("photo.bmp", {1, 2, 3});

  ExportResult result = Export(session, "BAD.PCX", session.Out("bad.png"));
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find("refused it: this is not a valid PCX image file"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(session.Out("bad.png")));

  result = Export(session, "photo.bmp", session.Out("photo.png"));
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(fs::exists(session.Out("photo.png")));

  result = Export(session, "CUT.FLI", session.Out("cut.gif"));
  EXPECT_EQ(result.status, 100) << result.errors;
  EXPECT_NE(result.errors.find("Runtime error 100"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(session.Out("cut.gif")));

  // What cannot be written as asked is told before anything runs.
  struct Case {
    const char* file;
    const char* out;
    bool aspect;
  };
  const Case refused[] = {{"CUT.FLI", "a.png", false}, {"BAD.PCX", "a.bmp", false}, {"BAD.PCX", "a.gif", true}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Export(session, c.file, session.Out(c.out), c.aspect).status, 2);
    EXPECT_FALSE(fs::exists(session.Out(c.out)));
  }
  // The file it is made from is never the one written.
  const std::vector<uint8_t> before = testing_support::ReadFileBytes(session.Drive() / "BAD.PCX");
  EXPECT_EQ(Export(session, "BAD.PCX", session.Drive() / "BAD.PCX").status, 2);
  EXPECT_EQ(testing_support::ReadFileBytes(session.Drive() / "BAD.PCX"), before);
}

// Every line a refused or broken file leaves on standard error begins "retroview:", names the
// file and says what is wrong with it; a run-time error's own report comes first, as it was.
TEST(Export, ARefusalNamesTheFileAndItsCauseInOneLine) {
  const std::vector<uint8_t> fli = ColourSteps(3, 6);
  std::vector<uint8_t> flc = fli;
  flc[4] = 0x12;
  const size_t frame1_end = 128 + (fli[128] | fli[129] << 8 | fli[130] << 16);
  std::vector<uint8_t> picture = pcx_writer::WritePcx(Values(320, 200, 1, 8, 7), With256(7));
  const std::vector<uint8_t> valid_pcx = pcx_writer::WritePcx(Values(64, 32, 4, 1, 3), With16(3));
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    const char* out;
    int status;
    std::string cause;
  };
  const Case cases[] = {
      {"EMPTY.FLI", {}, "a.gif", 2, "the file is empty"},
      {"WRONG.FLI", std::vector<uint8_t>(300, 0x5A), "a.gif", 2,
       "not an FLI animation: the header's magic number is 0x5A5A"},
      {"HEAD.FLI", {fli.begin(), fli.begin() + 100}, "a.gif", 2,
       "the file ends at byte 100, inside its 128-byte header"},
      {"CUT.FLI", {fli.begin(), fli.begin() + static_cast<std::ptrdiff_t>(frame1_end + 10)}, "a.gif", 100,
       "the file ends at byte " + std::to_string(frame1_end + 10) + ", inside the header of frame 2"},
      {"CUT.FLI", {fli.begin(), fli.begin() + static_cast<std::ptrdiff_t>(frame1_end + 30)}, "a.gif", 100,
       "the file ends at byte " + std::to_string(frame1_end + 30) + ", inside frame 2"},
      {"PHOTO.BMP", valid_pcx, "a.png", 2, "refused it: a picture's name ends in .PCX or in a mode number"},
      {"SUN.CEL", valid_pcx, "a.png", 2, "refused it: a picture's name ends in .PCX or in a mode number"},
      {"BAD.PCX", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'c', 'x'}, "a.png", 2,
       "refused it: this is not a valid PCX image file"},
      {"SHORT.PCX", {picture.begin(), picture.begin() + 600}, "a.png", 2,
       "the file ends at byte 600, too short for the 769-byte colour palette at the end of a 256-colour picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ViewerSession session;
    const fs::path path = session.AddFile(c.file, c.bytes);
    const ExportResult result = Export(session, c.file, session.Out(c.out));
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_FALSE(fs::exists(session.Out(c.out)));
    std::vector<std::string> lines;
    std::istringstream errors(result.errors);
    for (std::string line; std::getline(errors, line);) lines.push_back(line);
    // A run-time error's report, exactly as the program wrote it, then the host's one line.
    if (c.status == 100) {
      ASSERT_EQ(lines.size(), 2u) << result.errors;
      EXPECT_EQ(lines[0].rfind("Runtime error 100 at ", 0), 0u) << lines[0];
      EXPECT_EQ(lines[0].back(), '.');
      lines.erase(lines.begin());
    }
    ASSERT_EQ(lines.size(), 1u) << result.errors;
    EXPECT_EQ(lines[0].rfind("retroview: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(path.filename().string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.cause), std::string::npos) << lines[0];
  }
}

// What cannot be written as asked is told before anything runs, and the advice is one that
// works when followed.
TEST(Export, AnAnimationWithAspectIsToldToLeaveAspectOut) {
  ViewerSession session;
  session.AddFile("ANIM.FLI", ColourSteps(3, 2));
  for (const char* out : {"a.gif", "a.png"}) {
    SCOPED_TRACE(out);
    const ExportResult result = Export(session, "ANIM.FLI", session.Out(out), true);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("retroview: --aspect is for pictures"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("leave --aspect out and name it OUT.gif"), std::string::npos) << result.errors;
  }
  EXPECT_EQ(Export(session, "ANIM.FLI", session.Out("a.gif")).status, 0);
}

}  // namespace
}  // namespace views
