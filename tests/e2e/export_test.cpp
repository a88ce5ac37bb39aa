// --export and record FILE.gif as a person uses them: the GIF decoded again with giflib, picture
// by picture, against the recording of the same run, the corpus's frame hashes and `shot`.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"
#include "e2e/views_pcx_files.h"
#include "host/export.h"
#include "host/options.h"
#include "platform/sha256.h"
#include "support/gif_decode.h"
#include "support/machine_fixture.h"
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

struct ExportResult {
  int status = -1;
  std::string errors;
};

ExportResult Export(const ViewerSession& session, const std::string& start, const fs::path& out, bool aspect = false) {
  host::Options options;
  options.start_dir = (session.Drive() / start).string();
  options.root = session.Drive().string();
  options.export_path = out.string();
  options.aspect = aspect;
  ExportResult result;
  testing::internal::CaptureStderr();
  result.status = host::RunExport(options);
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

// The pictures of the animation's mode that a recording of one pass holds, and the time the
// pass ended: the retrace at which the text mode came back.
struct Pass {
  std::vector<RecordEntry> pictures;
  double end_ms = 0;
};

Pass RecordedPass(const ViewerSession& session, const std::string& start) {
  RunSettings settings;
  settings.start = start;
  settings.loops = 1;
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
      {"HOPPER.FLI", flc, "a.gif", 2, "not an FLI animation: the header's magic number is 0xAF12, an FLC"},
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
