// What the outputs of a run do to the files already there: a full disk or a failed write
// changes none of them, no output is ever a file the run reads (by any name), a recording takes
// over only a folder its own index vouches for, and no output waits on a FIFO.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"
#include "e2e/views_pcx_files.h"
#include "host/outputs/export.h"
#include "host/cli/options.h"
#include "host/cli/run.h"
#include "platform/output_file.h"
#include "support/machine_fixture.h"
#include "viewer/viewer.h"

namespace views {
namespace {

// A sound frame the card plays, then a pass of three pictures.
std::vector<uint8_t> Song() {
  std::vector<uint8_t> samples(2000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(128 + (i % 40) * 3);
  Animation a;
  a.speed = 2;
  a.AddSound(fli_writer::MakeVocImage(samples, 10000));
  a.Add(FirstFrame(1));
  a.Add({Delta(1, 2)});
  a.Add({Delta(2, 1)});
  return a.Bytes();
}

using Ran = testing_support::RunResult;

Ran ExportTo(const ViewerSession& session, const std::string& file, const fs::path& out) {
  host::Options options;
  options.start_dir = (session.Drive() / file).string();
  options.root = session.Drive().string();
  options.export_path = out.string();
  return testing_support::RunKeepingErrors([&] { return host::RunExport(options); });
}

// `retroview --host headless --loops 1 --script S [--trace T] DRIVE/FILE`.
Ran Headless(const ViewerSession& session, const std::string& file, const std::string& script,
             const fs::path& trace = {}) {
  const testing_support::TempDir scripts;
  const fs::path script_path = scripts.path() / "s.txt";
  std::ofstream(script_path) << script;
  host::Options options;
  options.host = host::HostKind::Headless;
  options.start_dir = (session.Drive() / file).string();
  options.root = session.Drive().string();
  options.script = script_path.string();
  options.trace = trace.string();
  options.loops = 1;
  Ran ran;
  testing::internal::CaptureStderr();
  ran.status = host::RunHeadless(options);
  ran.errors = testing::internal::GetCapturedStderr();
  return ran;
}

// Every name in a folder with its bytes ("<dir>" for a folder, "<other>" for anything else).
std::map<std::string, std::vector<uint8_t>> Snapshot(const fs::path& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink() || (!entry.is_regular_file() && !entry.is_directory())) {
      files[name] = {'<', 'o', 't', 'h', 'e', 'r', '>'};
    } else if (entry.is_directory()) {
      files[name] = {'<', 'd', 'i', 'r', '>'};
    } else {
      files[name] = testing_support::ReadFileBytes(entry.path());
    }
  }
  return files;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string PictureName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d.png", number);
  return name;
}

// The pictures of a recording folder against its index: each listed once, in order, none
// missing, no other file.
void ExpectWholeRecording(const fs::path& dir) {
  std::ifstream index(dir / "index.tsv");
  ASSERT_TRUE(index.good()) << "no index.tsv in " << dir;
  std::vector<std::string> want = {"index.tsv"};
  int number = 0;
  for (std::string line; std::getline(index, line);) {
    EXPECT_EQ(line.substr(0, 10), PictureName(++number));
    want.push_back(PictureName(number));
  }
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Snapshot(dir)) {
    if (name != "sound.wav") names.push_back(name);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names, want);
}

const std::string kPass = "until-mode 13\nrecord @\nuntil-mode 3\nrecord off\nkey Esc\n";

std::string RecordInto(const fs::path& target) {
  const std::string at = "record @";
  std::string script = kPass;
  script.replace(script.find(at), at.size(), "record " + target.string());
  return script;
}

// A file system with no room left: every output fails, and every file there is as it was.
TEST(Outputs, AFullDiskChangesNoFile) {
  ViewerSession session;
  session.AddFile("SONG.FLI", Song());
  session.AddFile("SUNSET.PCX", pcx_writer::WritePcx(Values(320, 200, 1, 8, 7), With256(7)));
  const fs::path full = session.Out("full");
  fs::create_directories(full);
  if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{full};
  for (const char* name : {"keep.gif", "keep.wav", "keep.png", "text.txt", "state.json", "trace.jsonl"}) {
    WriteFile(full / name, std::string("old ") + name);
  }
  {
    const int filler = ::open((full / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::vector<char> block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
  }
  const auto before = Snapshot(full);
  const std::string idle = "until-idle\n";
  struct Case {
    const char* name;
    std::function<Ran()> run;
  };
  const Case cases[] = {
      {"export of a sound animation", [&] { return ExportTo(session, "SONG.FLI", full / "keep.gif"); }},
      {"export of a picture", [&] { return ExportTo(session, "SUNSET.PCX", full / "keep.png"); }},
      {"shot", [&] { return Headless(session, "SUNSET.PCX", idle + "shot " + (full / "keep.png").string() + "\n"); }},
      {"text", [&] { return Headless(session, "SUNSET.PCX", idle + "text " + (full / "text.txt").string() + "\n"); }},
      {"state",
       [&] { return Headless(session, "SUNSET.PCX", idle + "state " + (full / "state.json").string() + "\n"); }},
      {"GIF recording", [&] { return Headless(session, "SONG.FLI", RecordInto(full / "keep.gif")); }},
      {"trace", [&] { return Headless(session, "SUNSET.PCX", idle + "key Esc x2\n", full / "trace.jsonl"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran ran = c.run();
    EXPECT_EQ(ran.status, 2) << ran.errors;
    EXPECT_NE(ran.errors.find(std::strerror(ENOSPC)), std::string::npos) << ran.errors;
    EXPECT_EQ(Snapshot(full), before);
  }
}

// A write that fails, whichever it is, is the end of that output: an export leaves the GIF and
// the WAV of its name as they were, a recording into a folder leaves the pictures it finished,
// each listed in its index, and no part of any file.
TEST(Outputs, AFailureAtAnyWriteLeavesNoPartOfAFile) {
  ViewerSession session;
  session.AddFile("SONG.FLI", Song());
  const fs::path out = session.Out("exports");
  fs::create_directories(out);
  int start = platform::OutputWritesForTesting();
  ASSERT_EQ(ExportTo(session, "SONG.FLI", out / "clean.gif").status, 0);
  const int export_writes = platform::OutputWritesForTesting() - start;
  ASSERT_TRUE(fs::exists(out / "clean.wav")) << "the animation's sound is heard";
  WriteFile(out / "keep.gif", "old GIF");
  WriteFile(out / "keep.wav", "old WAV");
  const auto before = Snapshot(out);
  for (int nth = 1; nth <= export_writes; ++nth) {
    SCOPED_TRACE("export, write " + std::to_string(nth));
    platform::FailOutputWriteForTesting(nth, ENOSPC);
    const Ran ran = ExportTo(session, "SONG.FLI", out / "keep.gif");
    platform::FailOutputWriteForTesting(0, 0);
    EXPECT_EQ(ran.status, 2) << ran.errors;
    EXPECT_EQ(Snapshot(out), before);
  }

  start = platform::OutputWritesForTesting();
  ASSERT_EQ(Headless(session, "SONG.FLI", RecordInto(session.Out("clean"))).status, 0);
  const int record_writes = platform::OutputWritesForTesting() - start;
  ASSERT_GT(record_writes, 4);
  for (int nth = 1; nth <= record_writes; ++nth) {
    SCOPED_TRACE("recording, write " + std::to_string(nth));
    const fs::path dir = session.Out("rec" + std::to_string(nth));
    platform::FailOutputWriteForTesting(nth, ENOSPC);
    const Ran ran = Headless(session, "SONG.FLI", RecordInto(dir));
    platform::FailOutputWriteForTesting(0, 0);
    EXPECT_EQ(ran.status, 2) << ran.errors;
    if (fs::exists(dir / "index.tsv")) {
      ExpectWholeRecording(dir);
    } else {
      // The index itself failed: its pictures stay, and no hidden part of a file.
      for (const auto& [name, bytes] : Snapshot(dir)) EXPECT_NE(name[0], '.') << name;
    }
  }
}

// Every kind of output, at a name that is a hard link to the animation the run plays: refused
// with status 2, and the animation is the same to the byte.
TEST(Outputs, NoOutputIsWrittenOverAFileTheRunReads) {
  ViewerSession session;
  const std::vector<uint8_t> song = Song();
  const fs::path input = session.AddFile("SONG.FLI", song);
  const fs::path earlier = session.Out("earlier");
  fs::create_directories(earlier);
  WriteFile(earlier / "index.tsv", "000001.png\t0.000\n");
  fs::create_hard_link(input, earlier / "000001.png");
  struct Case {
    const char* name;
    std::function<Ran(const fs::path& link)> run;
    std::string link;
    std::string error = "SONG.FLI', which this run reads";
  };
  const Case cases[] = {
      {"export's GIF", [&](const fs::path& link) { return ExportTo(session, "SONG.FLI", link); }, "a.gif",
       "is the file it would be made from"},
      {"export's WAV", [&](const fs::path&) { return ExportTo(session, "SONG.FLI", session.Out("b.gif")); }, "b.wav"},
      {"GIF recording", [&](const fs::path& link) { return Headless(session, "SONG.FLI", RecordInto(link)); }, "c.gif"},
      {"its WAV", [&](const fs::path&) { return Headless(session, "SONG.FLI", RecordInto(session.Out("d.gif"))); },
       "d.wav"},
      {"shot",
       [&](const fs::path& link) {
         return Headless(session, "SONG.FLI", "until-mode 13\nshot " + link.string() + "\n");
       },
       "e.png"},
      {"text",
       [&](const fs::path& link) {
         return Headless(session, "SONG.FLI", "until-mode 13\ntext " + link.string() + "\n");
       },
       "f.txt"},
      {"state",
       [&](const fs::path& link) {
         return Headless(session, "SONG.FLI", "until-mode 13\nstate " + link.string() + "\n");
       },
       "g.json"},
      {"trace",
       [&](const fs::path& link) {
         return Headless(session, "SONG.FLI", "until-mode 13\nuntil-mode 3\nkey Esc\n", link);
       },
       "h.jsonl"},
      {"recording over an earlier one",
       [&](const fs::path&) { return Headless(session, "SONG.FLI", RecordInto(earlier)); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path link = session.Out(c.link);
    if (!c.link.empty()) fs::create_hard_link(input, link);
    const auto before = Snapshot(session.Out(""));
    const Ran ran = c.run(link);
    EXPECT_EQ(ran.status, 2) << ran.errors;
    EXPECT_NE(ran.errors.find(c.error), std::string::npos) << ran.errors;
    EXPECT_EQ(testing_support::ReadFileBytes(input), song);
    auto after = Snapshot(session.Out(""));
    after.erase("trace.jsonl");
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(Snapshot(earlier).size(), 2u);
}

// A folder is an earlier recording only when its index.tsv lists exactly the pictures in it:
// a person's own numbered pictures, or an index that does not match, refuse the recording with
// every file left. A true earlier recording, its sound.wav too, is replaced.
TEST(Outputs, ARecordingTakesOverOnlyAFolderItsIndexVouchesFor) {
  ViewerSession session;
  session.AddFile("SONG.FLI", Song());
  std::string index;
  for (int number = 1; number <= 9; ++number)
    index += PictureName(number) + "\t" + std::to_string(number * 70) + ".000\n";
  struct Case {
    const char* name;
    std::string index;  // "-" for none
    std::vector<int> pictures;
    std::vector<std::string> others;
    bool taken;
  };
  const std::vector<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<Case> cases = {
      {"pictures of one's own", "-", nine, {}, false},
      {"an index of fewer", index.substr(0, index.find("000009")), nine, {}, false},
      {"an index of a missing picture", index, {1, 2, 3, 4, 6, 7, 8, 9}, {}, false},
      {"an index that is no index", "old\n", nine, {}, false},
      {"another file", index, nine, {"notes.txt"}, false},
      {"a hidden file", index, nine, {".notes"}, false},
      {"an earlier recording with its sound", index, nine, {"sound.wav"}, true},
      {"an earlier recording of nothing", "", {}, {}, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path dir = session.Out("rec" + std::to_string(i));
    fs::create_directories(dir);
    if (c.index != "-") WriteFile(dir / "index.tsv", c.index);
    for (int number : c.pictures) WriteFile(dir / PictureName(number), "my picture " + std::to_string(number));
    for (const std::string& other : c.others) WriteFile(dir / other, "mine");
    const auto before = Snapshot(dir);
    const Ran ran = Headless(session, "SONG.FLI", RecordInto(dir));
    if (c.taken) {
      EXPECT_EQ(ran.status, 0) << ran.errors;
      ExpectWholeRecording(dir);
      EXPECT_NE(testing_support::ReadFileBytes(dir / "000001.png"), Bytes("my picture 1"));
    } else {
      EXPECT_EQ(ran.status, 2) << ran.errors;
      EXPECT_NE(ran.errors.find("record into an empty or new directory"), std::string::npos) << ran.errors;
      EXPECT_EQ(Snapshot(dir), before);
    }
  }
}

// A FIFO with no reader at an output's name: refused at once, named as what it is.
TEST(Outputs, NoOutputWaitsForAFifo) {
  ViewerSession session;
  session.AddFile("SONG.FLI", Song());
  session.AddFile("SUNSET.PCX", pcx_writer::WritePcx(Values(320, 200, 1, 8, 7), With256(7)));
  for (const char* name : {"fifo.png", "fifo.gif", "song.wav", "fifo.jsonl", "fifo.dir"}) {
    ASSERT_EQ(::mkfifo(session.Out(name).c_str(), 0600), 0);
  }
  struct Case {
    const char* name;
    std::function<Ran()> run;
  };
  const Case cases[] = {
      {"picture export", [&] { return ExportTo(session, "SUNSET.PCX", session.Out("fifo.png")); }},
      {"animation export", [&] { return ExportTo(session, "SONG.FLI", session.Out("fifo.gif")); }},
      {"its WAV", [&] { return ExportTo(session, "SONG.FLI", session.Out("song.gif")); }},
      {"shot",
       [&] { return Headless(session, "SUNSET.PCX", "until-idle\nshot " + session.Out("fifo.png").string() + "\n"); }},
      {"trace", [&] { return Headless(session, "SUNSET.PCX", "until-idle\nkey Esc x2\n", session.Out("fifo.jsonl")); }},
      {"recording of pictures",
       [&] { return Headless(session, "SUNSET.PCX", "record " + session.Out("fifo.dir").string() + "\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran ran = c.run();
    EXPECT_EQ(ran.status, 2) << ran.errors;
    EXPECT_NE(ran.errors.find("it is a FIFO (named pipe)"), std::string::npos) << ran.errors;
  }
}

}  // namespace
}  // namespace views
