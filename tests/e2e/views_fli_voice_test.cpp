// Sound frames heard: the resident voice driver's calls and the program's status word through
// whole runs of the viewer, the player waiting for its sound, and the sound a recording holds.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"
#include "host/outputs/export.h"
#include "host/cli/options.h"
#include "host/cli/run.h"
#include "platform/resident/voice_driver_resident.h"
#include "support/gif_decode.h"

namespace views {
namespace {

constexpr uint32_t kRate = 10000;     // a time constant of 156: 100 us a sample, exactly
constexpr double kSampleMs = 0.1;
constexpr double kFrameMs = 2 * 65 * 65536.0 / 1193182 / 256 * 1000;  // speed 2
constexpr double kRetraceMs = 1000.0 / 70.086;

std::vector<uint8_t> Wave(size_t count, unsigned seed) {
  std::vector<uint8_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<uint8_t>(130 + 100 * std::sin(static_cast<double>(i * (seed + 3)) / 17.0) + (i % 5));
  }
  return samples;
}

// A sound frame first, read once, then a pass of three pictures, the last the ring frame: a
// sound longer than a pass keeps the player going for several. A still pass changes nothing
// after its first picture, so a long recording of it holds few pictures.
std::vector<uint8_t> SoundThenLoop(const std::vector<uint8_t>& samples, bool still = false) {
  Animation a;
  a.speed = 2;
  a.AddSound(fli_writer::MakeVocImage(samples, kRate));
  a.Add(FirstFrame(1));
  a.Add({Delta(1, still ? 1 : 2)});
  a.Add({Delta(still ? 1 : 2, 1)});
  return a.Bytes();
}

struct Wav {
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint16_t channels = 0;
  std::vector<uint8_t> samples;
};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

Wav ReadWav(const fs::path& path) {
  const auto bytes = testing_support::ReadFileBytes(path);
  Wav wav;
  if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") return wav;
  wav.channels = static_cast<uint16_t>(Le(bytes, 22, 2));
  wav.rate = Le(bytes, 24, 4);
  wav.bits = static_cast<uint16_t>(Le(bytes, 34, 2));
  const uint32_t size = Le(bytes, 40, 4);
  if (44 + size <= bytes.size()) wav.samples.assign(bytes.begin() + 44, bytes.begin() + 44 + size);
  return wav;
}

constexpr char kPlay[] =
    "until-idle\n"
    "key Enter\n"
    "until-mode 13\n"
    "wait 3000\n"
    "key Esc\n";

TEST(ViewsFliVoice, PlayerLoopsUntilTheSoundHasEndedAndNoLonger) {
  const auto samples = Wave(5000, 1);  // 500 ms, six passes of 84 ms
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(samples));
  const RunResult run = session.Run(std::string(kPlay) + "until-mode 3\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto voice = run.Events("voice");
  ASSERT_EQ(voice.size(), 2u);
  EXPECT_EQ(voice[0].fields["op"].text, "start");
  EXPECT_EQ(voice[0].fields["rate"].Int(), 10000);
  EXPECT_EQ(voice[0].fields["bytes"].Int(), 5000);
  EXPECT_EQ(voice[1].fields["op"].text, "end");
  EXPECT_EQ(voice[1].fields["bytes"].Int(), 5000);
  EXPECT_NEAR(voice[1].t - voice[0].t, 5000 * kSampleMs, 0.1);
  // The status word fell to 0 at the end; the player stops at the first frame after it, which
  // comes a frame delay later at the most (and its retrace).
  const auto closes = run.Events("close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_GT(closes[0].t, voice[1].t);
  EXPECT_LT(closes[0].t, voice[1].t + kFrameMs + kRetraceMs + 1);
  EXPECT_EQ(run.voice_status_after, 0);
  // Play: stop, stop, start; the player's stop at the end; the program's end: stop, terminate.
  EXPECT_EQ(run.voice_calls, (std::vector<uint16_t>{8, 8, 6, 8, 8, 9}));
}

TEST(ViewsFliVoice, WithSoundOffTheSameFilePlaysUntilTheKeyAndNoDriverIsThere) {
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(Wave(5000, 1)));
  const RunResult run = session.Run(kPlay, {.sound = false});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.Count("voice"), 0u);
  EXPECT_TRUE(run.voice_calls.empty());
  const auto closes = run.Events("close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_GT(closes[0].t, 3000.0) << "the animation ran on to the key";
}

TEST(ViewsFliVoice, KeyStopsTheSoundWithThePlayback) {
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(Wave(50000, 2)));  // 5 s
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nwait 1000\nkey Space\nuntil-mode 3\n"
                                    "key Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto voice = run.Events("voice");
  ASSERT_EQ(voice.size(), 2u);
  EXPECT_EQ(voice[1].fields["op"].text, "stop");
  const auto closes = run.Events("close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_NEAR(voice[1].t, closes[0].t, 0.001) << "the player stops the sound when it ends";
  EXPECT_NEAR(voice[1].fields["bytes"].number, (voice[1].t - voice[0].t) / kSampleMs, 1.0);
  EXPECT_EQ(run.voice_status_after, 0);
  EXPECT_EQ(run.voice_calls, (std::vector<uint16_t>{8, 8, 6, 8, 8, 9}));
}

TEST(ViewsFliVoice, ProgramEndWhilePlayingStopsThenTerminates) {
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(Wave(50000, 2)));
  // The script runs out while the animation plays: the host stops the program after 10 s more,
  // and the exit chain stops and ends the driver.
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nwait 500\n");
  EXPECT_EQ(run.status, 124) << run.errors;
  ASSERT_GE(run.voice_calls.size(), 5u);
  EXPECT_EQ(std::vector<uint16_t>(run.voice_calls.end() - 2, run.voice_calls.end()), (std::vector<uint16_t>{8, 9}));
  const auto voice = run.Events("voice");
  ASSERT_EQ(voice.size(), 2u);
  EXPECT_EQ(voice[1].fields["op"].text, "end") << "the 5 s sound ended in the 10 s";
}

// A still animation shows nothing new while its sound plays: until-idle waits out the sound,
// after which the player stops and the list comes back.
TEST(ViewsFliVoice, UntilIdleWaitsOutTheSound) {
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(Wave(10000, 6), true));  // 1 s
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nuntil-idle\nstate @/after.json\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(session.ReadState("after.json")["mode"].Int(), 3);
  ASSERT_EQ(run.Count("voice"), 2u);
}

// A sound animation that loops, each pass starting its sounds again, for thousands of passes on
// the virtual clock: the driver holds as much at the end as after a few.
TEST(ViewsFliVoice, LoopingForThousandsOfPassesKeepsNoMoreThanAFew) {
  Animation a;
  a.speed = 0;
  a.Add(FirstFrame(1));
  a.AddSound(fli_writer::MakeVocImage(Wave(300, 3), kRate));
  a.Add({Delta(1, 2)});
  a.AddSound(fli_writer::MakeVocImage(Wave(200, 4), kRate));
  a.Add({Delta(2, 1)});
  ViewerSession session;
  session.AddFile("LOOP.FLI", a.Bytes());
  std::vector<RunResult> runs;
  for (const int16_t loops : {20, 5000}) {
    RunSettings settings;
    settings.start = "LOOP.FLI";
    settings.loops = loops;
    runs.push_back(session.Run("until-mode 13\nuntil-mode 3 86400000\nkey Esc\n", settings));
    ASSERT_EQ(runs.back().status, 0) << runs.back().errors;
  }
  EXPECT_GT(runs[1].voice_call_count, 20'000u) << "two starts and their stops a pass";
  EXPECT_EQ(runs[1].voice_kept_bytes, runs[0].voice_kept_bytes);
  EXPECT_EQ(runs[1].voice_calls, runs[0].voice_calls);
  EXPECT_EQ(runs[1].voice_calls.size(), platform::ResidentVoiceDriver::kCallsKept);
}

// The index of the sample sounding at a trace time, for a recording started at machine time 0.
size_t IndexOf(double ms) { return static_cast<size_t>(std::llround(ms / kSampleMs)); }

// The first sample that is not silence, from the given one on.
size_t FirstSound(const std::vector<uint8_t>& samples, size_t from = 0) {
  while (from < samples.size() && samples[from] == 0x80) ++from;
  return from;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& samples, size_t at, size_t count) {
  if (at > samples.size()) return {};
  count = std::min(count, samples.size() - at);
  return {samples.begin() + static_cast<ptrdiff_t>(at), samples.begin() + static_cast<ptrdiff_t>(at + count)};
}

// A sound longer than a heap block, recorded: the WAV holds its samples exactly, at the rate of
// the VOC data, starting where it started on the clock, silence before and after.
TEST(ViewsFliVoice, RecordingHoldsTheSamplesAtTheirMachineTimes) {
  const auto samples = Wave(70000, 4);  // more than one block of 65528 bytes
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(samples, true));
  // The recording starts with the run's first poll, a poll step (0.05 ms) after 0 at the most.
  const RunResult run = session.Run("record @/rec\nuntil-idle\nkey Enter\nuntil-mode 13\nwait 8000\nrecord off\n"
                                    "until-mode 3\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto voice = run.Events("voice");
  ASSERT_EQ(voice.size(), 2u);
  ASSERT_EQ(voice[0].fields["bytes"].Int(), 70000);
  ASSERT_EQ(voice[1].fields["op"].text, "end");

  const Wav wav = ReadWav(session.Out("rec") / "sound.wav");
  EXPECT_EQ(wav.rate, kRate);
  EXPECT_EQ(wav.bits, 8);
  EXPECT_EQ(wav.channels, 1);
  const size_t at = FirstSound(wav.samples);
  EXPECT_NEAR(static_cast<double>(at), static_cast<double>(IndexOf(voice[0].t)), 1.0) << "first sample at its time";
  EXPECT_EQ(Slice(wav.samples, at, samples.size()), samples);
  EXPECT_EQ(FirstSound(wav.samples, at + samples.size()), wav.samples.size()) << "silence after the end";
  EXPECT_NEAR(static_cast<double>(wav.samples.size()), 8000 / kSampleMs + IndexOf(voice[0].t) - 100, 400.0);
}

// A sound frame in the pass starts its sound again at every pass: each start lies in the WAV
// at its own time, and cuts the one before it there.
TEST(ViewsFliVoice, RecordingPlacesEveryRestartAtItsTime) {
  const auto samples = Wave(1000, 5);  // 100 ms, longer than the 84 ms between two starts
  Animation a;
  a.speed = 2;
  a.Add(FirstFrame(1));
  a.AddSound(fli_writer::MakeVocImage(samples, kRate));
  a.Add({Delta(1, 2)});
  a.Add({Delta(2, 1)});
  ViewerSession session;
  session.AddFile("SOUND.FLI", a.Bytes());
  const RunResult run = session.Run("record @/rec\nuntil-idle\nkey Enter\nuntil-mode 13\nwait 500\nrecord off\n"
                                    "key Esc\nuntil-mode 3\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<double> starts;
  for (const TraceEvent& event : run.Events("voice")) {
    if (event.fields["op"].text == "start") starts.push_back(event.t);
  }
  ASSERT_GE(starts.size(), 5u);
  const Wav wav = ReadWav(session.Out("rec") / "sound.wav");
  const size_t first = FirstSound(wav.samples);
  // The trace gives whole microseconds and the recording's start is a poll step after 0, so a
  // restart is looked for within a sample of where its time puts it; from there on the
  // samples must be the sound's, up to the next restart.
  for (size_t k = 1; k + 1 < starts.size(); ++k) {
    const size_t at = first + IndexOf(starts[k]) - IndexOf(starts[0]);
    const size_t length = IndexOf(starts[k + 1]) - IndexOf(starts[k]) - 1;
    ASSERT_LT(length, samples.size());
    bool found = false;
    for (const size_t candidate : {at, at - 1, at + 1}) {
      found = found || Slice(wav.samples, candidate, length) == Slice(samples, 0, length);
    }
    EXPECT_TRUE(found) << "restart " << k << " at " << starts[k] << " ms";
  }
}

// The retrace at which a directory recording saw the text mode come back: where a GIF recording
// of the same run ends.
double TextModeBackMs(const ViewerSession& session, const std::string& dir) {
  for (const RecordEntry& entry : session.ReadRecording(dir)) {
    if (entry.picture.width != 320) return entry.ms;
  }
  return -1;
}

int Export(const ViewerSession& session, const std::string& out, bool sound = true) {
  host::Options options;
  options.start_dir = (session.Drive() / "SOUND.FLI").string();
  options.root = session.Drive().string();
  options.export_path = session.Out(out).string();
  options.sound = sound;
  testing::internal::CaptureStderr();
  const int status = host::RunExport(options);
  const std::string errors = testing::internal::GetCapturedStderr();
  if (status != 0) std::fprintf(stderr, "%s", errors.c_str());
  return status;
}

// The player waits for its sound; the text mode, which ends a GIF recording, comes after it.
// FILE.wav beside FILE.gif holds the samples exactly, where a directory recording started at
// the same moment of the same run has them, up to the end of the GIF; --export of the file
// writes the same WAV as a script recording one pass of it.
TEST(ViewsFliVoice, AGifRecordingAndAnExportWriteTheSoundBesideTheGif) {
  const auto samples = Wave(3000, 7);  // 300 ms, several passes
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(samples));
  const std::string before = "until-idle\nkey Enter\nuntil-mode 13\n";
  const std::string after = "until-mode 3\nwait 300\nrecord off\nkey Esc\n";
  const RunResult in_dir = session.Run(before + "record @/rec\n" + after);
  ASSERT_EQ(in_dir.status, 0) << in_dir.errors;
  const RunResult in_gif = session.Run(before + "record @/rec.gif\n" + after);
  ASSERT_EQ(in_gif.status, 0) << in_gif.errors;
  const auto voice = in_gif.Events("voice");
  ASSERT_EQ(voice.size(), 2u);
  ASSERT_EQ(voice[1].fields["op"].text, "end");

  const Wav wav = ReadWav(session.Out("rec.wav"));
  EXPECT_EQ(wav.rate, kRate);
  EXPECT_EQ(wav.bits, 8);
  EXPECT_EQ(wav.channels, 1);
  const size_t at = FirstSound(wav.samples);
  ASSERT_GT(at, 0u) << "the sound started after the recording";
  EXPECT_EQ(Slice(wav.samples, at, samples.size()), samples);
  EXPECT_EQ(FirstSound(wav.samples, at + samples.size()), wav.samples.size()) << "silence after the end";
  const std::vector<uint8_t> directory = ReadWav(session.Out("rec") / "sound.wav").samples;
  ASSERT_GT(directory.size(), wav.samples.size());
  EXPECT_EQ(Slice(directory, 0, wav.samples.size()), wav.samples) << "the samples at their times";
  const double end_ms = TextModeBackMs(session, "rec");
  ASSERT_GT(end_ms, voice[1].t);
  EXPECT_NEAR(static_cast<double>(wav.samples.size() - at), (end_ms - voice[0].t) / kSampleMs, 1.0)
      << "as long as the GIF";

  RunSettings one_pass;
  one_pass.start = "SOUND.FLI";
  one_pass.loops = 1;
  const RunResult script = session.Run("until-mode 13\nrecord @/s.gif\n" + after, one_pass);
  ASSERT_EQ(script.status, 0) << script.errors;
  ASSERT_EQ(Export(session, "out.gif"), 0);
  // One pass, shorter than the sound: the player stops it as the pass ends, and so does the
  // script's WAV. The export's holds the whole sound the pass started, from the same place.
  const Wav recorded = ReadWav(session.Out("s.wav"));
  const size_t start = FirstSound(recorded.samples);
  const size_t heard = recorded.samples.size() - start;
  ASSERT_GT(heard, 0u);
  ASSERT_LT(heard, samples.size());
  EXPECT_EQ(Slice(recorded.samples, start, heard), Slice(samples, 0, heard));
  const Wav exported = ReadWav(session.Out("out.wav"));
  EXPECT_EQ(exported.rate, kRate);
  EXPECT_EQ(FirstSound(exported.samples), start);
  EXPECT_EQ(Slice(exported.samples, start, samples.size()), samples);
  EXPECT_NEAR(static_cast<double>(exported.samples.size()), static_cast<double>(start + samples.size()), 1.0)
      << "to the sound's end";
  // The script's GIF begins with the screen the mode set left while the sound frame was read;
  // the export's begins with the first picture, shown from the start, and lasts as long.
  const testing_support::DecodedGif script_gif = testing_support::DecodeGifFile(session.Out("s.gif"));
  const testing_support::DecodedGif export_gif = testing_support::DecodeGifFile(session.Out("out.gif"));
  ASSERT_TRUE(script_gif.ok && export_gif.ok);
  ASSERT_EQ(export_gif.screens.size() + 1, script_gif.screens.size());
  EXPECT_EQ(export_gif.screens[0], script_gif.screens[1]);
  EXPECT_EQ(export_gif.delays_cs[0], script_gif.delays_cs[0] + script_gif.delays_cs[1]);
  EXPECT_EQ(std::vector<int>(export_gif.delays_cs.begin() + 1, export_gif.delays_cs.end()),
            std::vector<int>(script_gif.delays_cs.begin() + 2, script_gif.delays_cs.end()));
}

// No WAV where nothing was heard: sound off, or an animation without sound (a file of the
// WAV's name is then left as it was); a WAV name taken by a symbolic link refuses the
// recording before anything is written.
TEST(ViewsFliVoice, AGifRecordingWritesNoWavWithoutSoundAndNoneThroughALink) {
  ViewerSession session;
  session.AddFile("SOUND.FLI", SoundThenLoop(Wave(2000, 8)));
  RunSettings off;
  off.sound = false;
  const RunResult quiet = session.Run("until-idle\nkey Enter\nuntil-mode 13\nrecord @/a.gif\nwait 300\nkey Esc\n"
                                      "until-mode 3\nrecord off\nkey Esc\n",
                                      off);
  ASSERT_EQ(quiet.status, 0) << quiet.errors;
  EXPECT_TRUE(fs::exists(session.Out("a.gif")));
  EXPECT_FALSE(fs::exists(session.Out("a.wav")));
  ASSERT_EQ(Export(session, "b.gif", false), 0);
  EXPECT_TRUE(fs::exists(session.Out("b.gif")));
  EXPECT_FALSE(fs::exists(session.Out("b.wav")));

  ViewerSession silent;
  silent.AddFile("SOUND.FLI", ColourSteps(3, 6));
  std::ofstream(silent.Out("c.wav")) << "mine";
  ASSERT_EQ(Export(silent, "c.gif"), 0);
  EXPECT_TRUE(fs::exists(silent.Out("c.gif")));
  EXPECT_EQ(testing_support::ReadFileBytes(silent.Out("c.wav")), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));

  std::ofstream(session.Out("target")) << "keep";
  fs::create_symlink(session.Out("target"), session.Out("d.wav"));
  const RunResult linked = session.Run("until-idle\nkey Enter\nuntil-mode 13\nrecord @/d.gif\nuntil-mode 3\nrecord off\nkey Esc\n");
  EXPECT_EQ(linked.status, 2);
  EXPECT_NE(linked.errors.find("d.wav"), std::string::npos) << linked.errors;
  EXPECT_FALSE(fs::exists(session.Out("d.gif")));
  EXPECT_EQ(testing_support::ReadFileBytes(session.Out("target")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  fs::create_symlink(session.Out("target"), session.Out("e.wav"));
  EXPECT_EQ(Export(session, "e.gif"), 2);
  EXPECT_FALSE(fs::exists(session.Out("e.gif")));
  EXPECT_EQ(testing_support::ReadFileBytes(session.Out("target")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

}  // namespace
}  // namespace views
