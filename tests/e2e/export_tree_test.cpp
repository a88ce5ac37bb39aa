// --export-tree and --thumbnail as a person runs them: the built program on a tree of the demo's
// animations, made pictures, damaged files and the corpus, its outputs read back.
#include "host/tree/export_tree.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "e2e/views_harness.h"
#include "host/tree/tree_manifest.h"
#include "host/tree/tree_progress.h"
#include "platform/sha256.h"
#include "support/gif_decode.h"
#include "support/machine_fixture.h"
#include "tools/demo.h"
#include "tools/pcx_writer.h"

namespace views {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string errors;
};

std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Outcome Retroview(const std::string& args, const fs::path& work) {
  const std::string command = Quoted(testing_support::ProgramPath()) + " " + args + " >" + Quoted(work / "out.txt") +
                              " 2>" + Quoted(work / "err.txt") + " </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(work / "out.txt"), ReadText(work / "err.txt")};
}

std::vector<uint8_t> Picture(int width, int height, uint8_t seed) {
  pcx_writer::Picture picture(width, height, 1, 8);
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i / 7 + seed);
  pcx_writer::Options options;
  std::array<pcx_writer::Rgb, 256> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(i * 3)};
  }
  options.palette256 = palette;
  return pcx_writer::WritePcx(picture, options);
}

void Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The tree: the demo folder, pictures in nested folders with long names and names that
// clash case-blind, damaged files, a file no viewer shows, and the corpus when it is there.
void MakeTree(const fs::path& dir) {
  demo::WriteDemoDirectories(dir / "demo");
  demo::WriteDemoAnimations(dir / "demo");
  demo::WriteDemoPictures(dir / "demo");
  Save(dir / "pics" / "A Long Folder Name" / "sunset picture.pcx", Picture(320, 200, 1));
  Save(dir / "pics" / "ROSE.PCX", Picture(64, 40, 2));
  Save(dir / "pics" / "rose.pcx", Picture(64, 40, 3));
  Save(dir / "pics" / "Rose.P13", Picture(64, 40, 4));
  Save(dir / "pics" / "deep" / "er" / "WIDE.PCX", Picture(640, 48, 5));
  Save(dir / "pics" / "\xc3\x89t\xc3\xa9.pcx", Picture(32, 20, 11));
  Save(dir / "pics" / "\xc3\xa9t\xc3\xa9.PCX", Picture(32, 20, 12));
  Save(dir / "long" / (std::string(251, 'n') + ".pcx"), Picture(32, 20, 13));
  Save(dir / "long" / (std::string(251, 'N') + ".PCX"), Picture(32, 20, 14));
  Save(dir / "Case" / "ONE.PCX", Picture(32, 20, 6));
  Save(dir / "CASE" / "ONE.PCX", Picture(32, 20, 7));
  Save(dir / "bad" / "TEXT.PCX", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'c', 'x'});
  std::vector<uint8_t> cut = testing_support::ReadFileBytes(dir / "demo" / "BOUNCE.FLI");
  cut.resize(cut.size() / 2);
  Save(dir / "bad" / "CUT.FLI", cut);
  Save(dir / "bad" / "EMPTY.FLI", {});
  Save(dir / "README.TXT", {'h', 'i'});
  if (testing_support::CorpusMissing().empty()) {
    fs::copy(testing_support::CorpusDir(), dir / "corpus", fs::copy_options::recursive);
  }
}

// Every file under dir by its relative path, with its bytes' SHA-256.
std::map<std::string, std::string> Files(const fs::path& dir, bool with_manifest = true) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = fs::relative(entry.path(), dir).string();
    if (!with_manifest && path == host::kManifestName) continue;
    files[path] = platform::Sha256Hex(testing_support::ReadFileBytes(entry.path()));
  }
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The manifest read with the tests' own JSON reader, by path.
std::map<std::string, Json> Manifest(const fs::path& outdir) {
  std::map<std::string, Json> entries;
  for (const std::string& line : Lines(ReadText(outdir / host::kManifestName))) {
    Json json;
    EXPECT_TRUE(ParseJson(line, json)) << line;
    EXPECT_EQ(entries.count(json["path"].text), 0u) << "two lines for " << json["path"].text;
    entries[json["path"].text] = json;
  }
  return entries;
}

class ExportTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new testing_support::TempDir();
    MakeTree(Dir());
    whole_ = new Outcome(Retroview("--export-tree " + Quoted(Whole()) + " --jobs 8 " + Quoted(Dir()), work_->path()));
  }
  static void TearDownTestSuite() {
    delete whole_;
    delete work_;
  }
  static fs::path Dir() { return work_->path() / "in"; }
  static fs::path Whole() { return work_->path() / "whole"; }
  static const fs::path& Work() { return work_->path(); }
  static const Outcome& WholeRun() { return *whole_; }

 private:
  static inline testing_support::TempDir* work_ = nullptr;
  static inline Outcome* whole_ = nullptr;
};

// Each output is what a single export of its file writes, byte for byte; the files the viewer
// refuses are named with their reason, and nothing else is an input.
TEST_F(ExportTree, EveryOutputIsWhatTheFilesOwnExportWritesAndRefusalsAreListed) {
  ASSERT_EQ(WholeRun().status, 0) << WholeRun().errors;
  const std::map<std::string, Json> manifest = Manifest(Whole());
  EXPECT_EQ(manifest.count("README.TXT"), 0u);
  for (const char* refused : {"bad/TEXT.PCX", "bad/CUT.FLI", "bad/EMPTY.FLI"}) {
    SCOPED_TRACE(refused);
    ASSERT_EQ(manifest.count(refused), 1u);
    EXPECT_EQ(manifest.at(refused)["status"].text, "refused");
    EXPECT_FALSE(manifest.at(refused)["reason"].text.empty());
    EXPECT_NE(WholeRun().errors.find(std::string("refused ") + refused + ": "), std::string::npos) << WholeRun().errors;
  }
  EXPECT_NE(WholeRun().out.find("refused"), std::string::npos) << WholeRun().out;
  size_t exported = 0;
  for (const auto& [path, entry] : manifest) {
    if (entry["status"].text != "exported") continue;
    SCOPED_TRACE(path);
    ++exported;
    const fs::path input = Dir() / path;
    EXPECT_EQ(entry["size"].Int(), static_cast<int>(fs::file_size(input)));
    EXPECT_EQ(entry["sha256"].text, platform::Sha256Hex(testing_support::ReadFileBytes(input)));
    const std::string main = entry["outputs"][0]["path"].text;
    const fs::path single = Work() / ("single" + fs::path(main).extension().string());
    fs::remove(single);
    fs::remove(fs::path(single).replace_extension(".wav"));
    ASSERT_EQ(Retroview("--export " + Quoted(single) + " " + Quoted(input), Work()).status, 0);
    EXPECT_EQ(testing_support::ReadFileBytes(Whole() / main), testing_support::ReadFileBytes(single));
    for (const Json& output : entry["outputs"].items) {
      EXPECT_EQ(output["sha256"].text,
                platform::Sha256Hex(testing_support::ReadFileBytes(Whole() / output["path"].text)));
      EXPECT_EQ(output["size"].Int(), static_cast<int>(fs::file_size(Whole() / output["path"].text)));
    }
    // The sound beside a GIF is there exactly when a single export writes one.
    const bool sound = entry["outputs"].items.size() == 2;
    EXPECT_EQ(sound, fs::exists(fs::path(single).replace_extension(".wav")));
    if (entry["kind"].text == "FLI" || entry["kind"].text == "FLC") {
      const testing_support::DecodedGif gif = testing_support::DecodeGifFile(Whole() / main);
      int total_cs = 0;
      for (int delay : gif.delays_cs) total_cs += delay;
      EXPECT_EQ(entry["duration_ms"].Int(), total_cs * 10);
      EXPECT_GT(entry["frames"].Int(), 0);
    } else {
      EXPECT_EQ(entry["kind"].text, "PCX");
      EXPECT_FALSE(entry["mode"].text.empty());
    }
  }
  EXPECT_GE(exported, 12u);
  EXPECT_EQ(manifest.at("pics/ROSE.PCX")["mode"].text, "13h");
}

// --aspect makes every picture as --export --aspect makes it; animations stay GIFs of their grid.
TEST_F(ExportTree, WithAspectThePicturesAreAtFourToThreeAndTheAnimationsAsTheyWere) {
  const fs::path out = Work() / "aspect";
  const Outcome run = Retroview("--export-tree " + Quoted(out) + " --aspect " + Quoted(Dir()), Work());
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::map<std::string, Json> manifest = Manifest(out);
  EXPECT_EQ(manifest.size(), Manifest(Whole()).size());
  size_t pictures = 0;
  for (const auto& [path, entry] : manifest) {
    if (entry["status"].text != "exported") continue;
    SCOPED_TRACE(path);
    const std::string main = entry["outputs"][0]["path"].text;
    if (entry["kind"].text != "PCX") {
      EXPECT_EQ(testing_support::ReadFileBytes(out / main), testing_support::ReadFileBytes(Whole() / main));
      continue;
    }
    if (++pictures > 6) continue;  // a few are enough to hold against their own export
    const fs::path single = Work() / "single-aspect.png";
    ASSERT_EQ(Retroview("--export " + Quoted(single) + " --aspect " + Quoted(Dir() / path), Work()).status, 0);
    EXPECT_EQ(testing_support::ReadFileBytes(out / main), testing_support::ReadFileBytes(single));
  }
  EXPECT_GT(pictures, 0u);
}

// Names keep their case; those that one folder would hold twice, case aside, get a suffix that
// is the same in every run. Folders too.
TEST_F(ExportTree, NamesThatClashCaseBlindGetAStableSuffix) {
  const std::map<std::string, Json> manifest = Manifest(Whole());
  const auto output = [&](const std::string& path) { return manifest.at(path)["outputs"][0]["path"].text; };
  EXPECT_EQ(output("pics/A Long Folder Name/sunset picture.pcx"), "pics/A Long Folder Name/sunset picture.png");
  EXPECT_EQ(output("pics/ROSE.PCX"), "pics/ROSE.png");
  std::set<std::string> folded;
  for (const std::string path : {"pics/rose.pcx", "pics/Rose.P13", "pics/ROSE.PCX"}) {
    std::string name = output(path);
    EXPECT_EQ(name.substr(0, 9), "pics/" + std::string(path).substr(5, 4));
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    EXPECT_TRUE(folded.insert(name).second) << name;
  }
  // Letters beyond ASCII fold as a case-blind file system folds them.
  EXPECT_EQ(output("pics/\xc3\x89t\xc3\xa9.pcx"), "pics/\xc3\x89t\xc3\xa9.png");
  EXPECT_EQ(output("pics/\xc3\xa9t\xc3\xa9.PCX").rfind("pics/\xc3\xa9t\xc3\xa9~", 0), 0u);
  EXPECT_EQ(output("CASE/ONE.PCX"), "CASE/ONE.png");
  // A suffix on the longest name a folder takes shortens the name, not the suffix.
  EXPECT_EQ(output("long/" + std::string(251, 'N') + ".PCX"), "long/" + std::string(251, 'N') + ".png");
  const std::string shortened = output("long/" + std::string(251, 'n') + ".pcx");
  EXPECT_EQ(shortened.size(), std::string("long/").size() + 255) << shortened;
  EXPECT_EQ(shortened.substr(shortened.size() - 13, 1), "~") << shortened;
  const std::string other = output("Case/ONE.PCX");
  EXPECT_EQ(other.rfind("Case~", 0), 0u) << other;
  const Outcome again = Retroview("--export-tree " + Quoted(Work() / "again") + " --jobs 3 " + Quoted(Dir()), Work());
  EXPECT_EQ(Files(Work() / "again"), Files(Whole()));
}

// Each file on a machine of its own: one worker or eight give the same bytes, manifest too.
TEST_F(ExportTree, OneWorkerAndEightWriteTheSameBytes) {
  const Outcome one = Retroview("--export-tree " + Quoted(Work() / "one") + " --jobs 1 " + Quoted(Dir()), Work());
  ASSERT_EQ(one.status, 0) << one.errors;
  EXPECT_EQ(Files(Work() / "one"), Files(Whole()));
}

// Three shards: every input in exactly one, their outputs and manifests together the whole run.
TEST_F(ExportTree, ThreeShardsTogetherAreTheWholeRunWithNoFileInTwo) {
  std::map<std::string, std::string> together;
  std::vector<std::string> lines;
  for (int k = 1; k <= 3; ++k) {
    const fs::path out = Work() / ("shard" + std::to_string(k));
    const Outcome run =
        Retroview("--export-tree " + Quoted(out) + " --shard " + std::to_string(k) + "/3 " + Quoted(Dir()), Work());
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const auto& [path, sha] : Files(out, false)) EXPECT_TRUE(together.emplace(path, sha).second) << path;
    for (const std::string& line : Lines(ReadText(out / host::kManifestName))) lines.push_back(line);
  }
  EXPECT_EQ(together, Files(Whole(), false));
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> whole = Lines(ReadText(Whole() / host::kManifestName));
  std::sort(whole.begin(), whole.end());
  EXPECT_EQ(lines, whole);
  // The parts split any set of paths: each path in one part.
  for (int n : {1, 2, 7}) {
    for (const std::string path : {"a", "b/c.pcx", "Z.FLI", ""}) {
      int parts = 0;
      for (int k = 1; k <= n; ++k) parts += host::InShard(path, k, n);
      EXPECT_EQ(parts, 1) << path << " of " << n;
    }
  }
}

// A run started again skips what is done and whole, and does what is not: an output taken away,
// a line lost from the manifest, an input changed. Its manifest ends with one line a path.
TEST_F(ExportTree, ARunStartedAgainSkipsWhatIsDoneAndRedoesTheRest) {
  const fs::path out = Work() / "resumed";
  ASSERT_EQ(Retroview("--export-tree " + Quoted(out) + " " + Quoted(Dir()), Work()).status, 0);
  const std::map<std::string, std::string> first = Files(out);
  fs::remove(out / "pics" / "ROSE.png");
  // A manifest cut off in a line, as by a power cut, after a line of the run lost.
  std::vector<std::string> lines = Lines(ReadText(out / host::kManifestName));
  const std::string lost = lines.back();
  lines.pop_back();
  std::ofstream manifest(out / host::kManifestName, std::ios::trunc);
  for (const std::string& line : lines) manifest << line << "\n";
  manifest << lost.substr(0, lost.size() / 2);
  manifest.close();
  const Outcome again = Retroview("--export-tree " + Quoted(out) + " --verbose " + Quoted(Dir()), Work());
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_NE(again.errors.find("exported pics/ROSE.PCX"), std::string::npos) << again.errors;
  Json lost_json;
  ASSERT_TRUE(ParseJson(lost, lost_json));
  EXPECT_NE(again.errors.find("exported " + lost_json["path"].text), std::string::npos) << again.errors;
  EXPECT_NE(again.errors.find("skipped pics/deep/er/WIDE.PCX: already done"), std::string::npos) << again.errors;
  EXPECT_EQ(Files(out), first);
  Manifest(out);
  const Outcome forced = Retroview("--export-tree " + Quoted(out) + " --force --verbose " + Quoted(Dir()), Work());
  EXPECT_EQ(forced.errors.find("skipped"), std::string::npos) << forced.errors;
  EXPECT_EQ(Files(out), first);
  // A file gone from DIR leaves the manifest; its outputs stay as they were.
  const fs::path smaller = Work() / "smaller";
  fs::copy(Dir(), smaller, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove(smaller / "pics" / "ROSE.PCX");
  ASSERT_EQ(Retroview("--export-tree " + Quoted(out) + " " + Quoted(smaller), Work()).status, 0);
  EXPECT_EQ(Manifest(out).count("pics/ROSE.PCX"), 0u);
  EXPECT_EQ(Manifest(out).size(), Manifest(Whole()).size() - 1);
  EXPECT_TRUE(fs::exists(out / "pics" / "ROSE.png"));
}

// An export run again over an earlier one's outputs: one that fails leaves the earlier sound as
// it was, one of an animation now silent takes the earlier sound away.
TEST_F(ExportTree, AnEarlierSoundStaysWhenTheExportFailsAndGoesWhenItEndsSilent) {
  const fs::path in = Work() / "songs";
  const fs::path out = Work() / "songs-out";
  fs::create_directories(in);
  fs::copy_file(Dir() / "demo" / "ANIM" / "SOUND.FLI", in / "SONG.FLI");
  ASSERT_EQ(Retroview("--export-tree " + Quoted(out) + " " + Quoted(in), Work()).status, 0);
  const std::string sound = ReadText(out / "SONG.wav");
  ASSERT_FALSE(sound.empty());

  // The GIF's name taken by a folder: the export of the file fails.
  fs::remove(out / "SONG.gif");
  fs::create_directory(out / "SONG.gif");
  const Outcome failed = Retroview("--export-tree " + Quoted(out) + " --force " + Quoted(in), Work());
  EXPECT_NE(failed.status, 0) << failed.errors;
  EXPECT_EQ(ReadText(out / "SONG.wav"), sound);

  fs::remove(out / "SONG.gif");
  fs::copy_file(Dir() / "demo" / "ANIM" / "CYCLE.FLI", in / "SONG.FLI", fs::copy_options::overwrite_existing);
  const Outcome silent = Retroview("--export-tree " + Quoted(out) + " --force " + Quoted(in), Work());
  ASSERT_EQ(silent.status, 0) << silent.errors;
  EXPECT_TRUE(fs::exists(out / "SONG.gif"));
  EXPECT_FALSE(fs::exists(out / "SONG.wav"));
  EXPECT_EQ(Manifest(out)["SONG.FLI"]["outputs"].items.size(), 1u);
}

// A manifest that is a hard link to an input, or a FIFO: the run neither writes into the input
// nor waits, and its manifest is whole at its end.
TEST_F(ExportTree, TheManifestIsNeverWrittenThroughALinkNorWaitsOnAFifo) {
  const fs::path in = Work() / "linked";
  fs::create_directories(in);
  fs::copy_file(Dir() / "demo" / "ANIM" / "SOUND.FLI", in / "SONG.FLI");
  const std::string song = ReadText(in / "SONG.FLI");
  const fs::path out = Work() / "linked-out";
  ASSERT_EQ(Retroview("--export-tree " + Quoted(out) + " " + Quoted(in), Work()).status, 0);
  const std::string whole = ReadText(out / host::kManifestName);

  fs::remove(out / host::kManifestName);
  fs::create_hard_link(in / "SONG.FLI", out / host::kManifestName);
  const Outcome linked = Retroview("--export-tree " + Quoted(out) + " --force " + Quoted(in), Work());
  EXPECT_EQ(linked.status, 0) << linked.errors;
  EXPECT_EQ(ReadText(in / "SONG.FLI"), song);
  EXPECT_EQ(ReadText(out / host::kManifestName), whole);

  fs::remove(out / host::kManifestName);
  ASSERT_EQ(::mkfifo((out / host::kManifestName).c_str(), 0644), 0);
  const Outcome fifo = Retroview("--export-tree " + Quoted(out) + " --force " + Quoted(in), Work());
  EXPECT_NE(fifo.errors.find("it is a FIFO (named pipe)"), std::string::npos) << fifo.errors;
}

// Stopped at any moment, by a signal to it alone or by SIGKILL to it and its workers, and started
// again, a run ends with the outputs and manifest of a run never stopped, and nothing else.
TEST_F(ExportTree, ARunKilledAtAnyMomentAndStartedAgainEndsAsAWholeRun) {
  struct Case {
    int signal_number;
    bool whole_group;
    int after_ms;
  };
  const Case cases[] = {{SIGTERM, false, 30}, {SIGINT, true, 60}, {SIGKILL, true, 5},
                        {SIGKILL, true, 40}, {SIGKILL, false, 80}, {SIGHUP, false, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + " after " + std::to_string(c.after_ms) + " ms");
    const fs::path out = Work() / "killed";
    fs::remove_all(out);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string program = testing_support::ProgramPath().string();
        ::execl(program.c_str(), program.c_str(), "--export-tree", out.c_str(), "--jobs", "4", Dir().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::setpgid(pid, pid);
      ::usleep(static_cast<useconds_t>(c.after_ms * (attempt + 1)) * 1000);
      ::kill(c.whole_group ? -pid : pid, c.signal_number);
      int status = 0;
      ::waitpid(pid, &status, 0);
      // Workers of a parent killed alone finish their file and go.
      ::usleep(200'000);
    }
    const Outcome again = Retroview("--export-tree " + Quoted(out) + " " + Quoted(Dir()), Work());
    ASSERT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(Files(out), Files(Whole()));
  }
}

// Nothing under DIR changes; no output goes through a link or out of OUTDIR; OUTDIR may not lie in
// DIR; a link that leads out of its folder is refused as --export refuses it.
TEST_F(ExportTree, NothingIsWrittenUnderDirThroughALinkOrOutsideOutdir) {
  const testing_support::TempDir scratch;
  const fs::path dir = scratch.path() / "in";
  Save(dir / "sub" / "A.PCX", Picture(32, 20, 9));
  Save(scratch.path() / "outside" / "B.PCX", Picture(32, 20, 10));
  fs::create_directories(dir / "links");
  fs::create_symlink(scratch.path() / "outside" / "B.PCX", dir / "links" / "LINK.PCX");
  fs::create_directory_symlink(scratch.path() / "outside", dir / "loop");
  const std::map<std::string, std::string> before = Files(dir);
  const fs::path out = scratch.path() / "out";
  fs::create_directories(out);
  fs::create_directory_symlink(scratch.path() / "elsewhere", out / "sub");
  fs::create_directories(scratch.path() / "elsewhere");
  const Outcome run = Retroview("--export-tree " + Quoted(out) + " " + Quoted(dir), scratch.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
  EXPECT_NE(run.errors.find("failed sub/A.PCX"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("refused links/LINK.PCX"), std::string::npos) << run.errors;
  EXPECT_EQ(Manifest(out).count("loop/B.PCX"), 0u);
  EXPECT_EQ(Files(dir), before);
  for (const fs::path& inside : {dir, dir / "sub" / "x"}) {
    const Outcome refused = Retroview("--export-tree " + Quoted(inside) + " " + Quoted(dir), scratch.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.errors.find("one inside the other"), std::string::npos) << refused.errors;
  }
  EXPECT_EQ(Files(dir), before);
}

// On a pipe: nothing but what went wrong, and the summary on standard output.
TEST_F(ExportTree, OnAPipeOnlyRefusalsAndTheSummaryAreTold) {
  for (const std::string& line : Lines(WholeRun().errors)) {
    EXPECT_EQ(line.rfind("retroview: refused ", 0), 0u) << line;
  }
  const std::vector<std::string> summary = Lines(WholeRun().out);
  ASSERT_FALSE(summary.empty());
  EXPECT_NE(summary[0].find(" exported, 0 skipped as already done, "), std::string::npos) << summary[0];
  EXPECT_NE(summary[0].find(" refused, 0 failed"), std::string::npos) << summary[0];
  EXPECT_EQ(host::TreeProgress::ReasonGroup("the file ends at byte 2000, inside frame 3 of 'X.FLI'"),
            host::TreeProgress::ReasonGroup("the file ends at byte 81, inside frame 12 of 'Y.FLI'"));
}

// On a terminal: one line drawn again in place with files and bytes done of all, cleared before
// the refusals and the summary, which each stand on a line of their own.
TEST_F(ExportTree, OnATerminalOneLineShowsTheProgressInPlace) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const fs::path out = Work() / "terminal";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    const std::string program = testing_support::ProgramPath().string();
    ::execl(program.c_str(), program.c_str(), "--export-tree", out.c_str(), "--jobs", "2", Dir().c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  const size_t total = Manifest(Whole()).size();
  EXPECT_NE(screen.find("\r\033[K0/" + std::to_string(total) + " files, 0.0/"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" MB, "), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\033[Kretroview: refused bad/TEXT.PCX: "), std::string::npos) << screen;
  const size_t summary = screen.find("\r\033[K" + std::to_string(total) + " files: ");
  ASSERT_NE(summary, std::string::npos) << screen;
  EXPECT_EQ(screen.find('\033', summary + 3), std::string::npos) << "nothing drawn after the summary";
}

// The manifest's own reader takes back every line its writer makes, odd names too.
TEST(TreeManifest, ALineReadsBackAsItWasWritten) {
  for (const std::string& name :
       {std::string("plain.pcx"), std::string("quote\"back\\slash"), std::string("tab\there\nnewline"),
        std::string("caf\xc3\xa9.pcx"), std::string("latin1 \xe9 and \xff\xfe bytes")}) {
    SCOPED_TRACE(name);
    const std::string line = "{\"path\":" + host::JsonString(name) +
                             ",\"status\":\"exported\",\"size\":12,\"frames\":[1,{\"x\":null}],"
                             "\"outputs\":[{\"path\":" +
                             host::JsonString(name + ".png") + ",\"size\":3,\"sha256\":\"ab\"}]}";
    host::ManifestEntry entry;
    ASSERT_TRUE(host::ParseManifestLine(line, entry)) << line;
    EXPECT_EQ(entry.path, name);
    EXPECT_EQ(entry.status, "exported");
    EXPECT_EQ(entry.size, 12u);
    ASSERT_EQ(entry.outputs.size(), 1u);
    EXPECT_EQ(entry.outputs[0].path, name + ".png");
    EXPECT_EQ(entry.outputs[0].size, 3u);
    EXPECT_FALSE(host::ParseManifestLine(line.substr(0, line.size() - 1), entry));
  }
}

// The file manager's call: the thumbnailer's Exec line with its size, file and output, on every
// demo and corpus file the viewer shows; a PNG within the size, 4:3, of what the export shows.
TEST_F(ExportTree, TheThumbnailersExecLineMakesASmallPictureOfEveryFile) {
  const std::string entry =
      ReadText(fs::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "retroview.thumbnailer");
  const size_t exec_at = entry.find("\nExec=");
  ASSERT_NE(exec_at, std::string::npos);
  std::string exec = entry.substr(exec_at + 6, entry.find('\n', exec_at + 1) - exec_at - 6);
  ASSERT_EQ(exec.rfind("retroview ", 0), 0u);
  exec = exec.substr(std::string("retroview").size());
  for (const auto& [path, json] : Manifest(Whole())) {
    for (int size : {128, 256, 40}) {
      SCOPED_TRACE(path + " at " + std::to_string(size));
      std::string args = exec;
      const fs::path png = Work() / "thumb.png";
      fs::remove(png);
      for (const auto& [code, value] : std::map<std::string, std::string>{
               {"%s", std::to_string(size)}, {"%i", Quoted(Dir() / path)}, {"%o", Quoted(png)}}) {
        args.replace(args.find(code), 2, value);
      }
      const Outcome run = Retroview(args, Work());
      // A file the viewer shows nothing of gets none; a broken animation gets the frames it shows.
      if (json["status"].text != "exported") {
        if (path == "bad/TEXT.PCX" || path == "bad/EMPTY.FLI") {
          EXPECT_EQ(run.status, 2);
        }
        EXPECT_EQ(run.status != 0, !fs::exists(png));
        continue;
      }
      ASSERT_EQ(run.status, 0) << run.errors;
      const Image thumb = ReadPng(png);
      ASSERT_GT(thumb.width, 0);
      EXPECT_LE(thumb.width, size);
      EXPECT_LE(thumb.height, size);
      EXPECT_NEAR(thumb.width * 3, thumb.height * 4, 4);
      // The mean colour is the mean of what the export shows (its first picture that is not black).
      const std::string main = json["outputs"][0]["path"].text;
      std::vector<uint32_t> shown;
      if (json["kind"].text == "FLI" || json["kind"].text == "FLC") {
        const testing_support::DecodedGif gif = testing_support::DecodeGifFile(Whole() / main);
        ASSERT_TRUE(gif.ok);
        shown = gif.screens.back();
        for (const std::vector<uint32_t>& screen : gif.screens) {
          if (std::any_of(screen.begin(), screen.end(), [](uint32_t dot) { return dot != 0; })) {
            shown = screen;
            break;
          }
        }
      } else {
        const Image picture = ReadPng(Whole() / main);
        for (int y = 0; y < picture.height; ++y) {
          for (int x = 0; x < picture.width; ++x) shown.push_back(picture.At(x, y));
        }
      }
      double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
      for (uint32_t dot : shown) {
        for (int c = 0; c < 3; ++c) want[c] += (dot >> (16 - 8 * c) & 0xFF) / static_cast<double>(shown.size());
      }
      for (size_t i = 0; i < thumb.rgb.size(); ++i) got[i % 3] += thumb.rgb[i] * 3.0 / thumb.rgb.size();
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 6.0) << "channel " << c;
    }
  }
}

}  // namespace
}  // namespace views
