/*
 * These tests follow a command line through two steps: ParseOptions turns the words into an
 * Options, and MakeMachineConfig turns that and a host kind into a MachineConfig. The parsing
 * tests need no files, while the later ones build small trees of directories, links and files in a
 * temporary directory. Most tests are tables whose rows run through one loop, with a fresh Options
 * for each row. The refusals are checked by a part of their message, so the wording that users see
 * is tested too. The help, version and duration texts are checked here as well.
 */
#include "host/cli/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/machine_fixture.h"

namespace {

using host::HostKind;
using host::Options;

// Takes the words by value because the parser wants writable char pointers: they point into this
// copy, which lives until the call returns.
bool Parse(std::vector<std::string> args, Options& out, std::string* error) {
  // The program's name takes the place of argv[0]. It has to go in before the pointers are
  // collected, since inserting moves the strings and would leave earlier pointers dangling.
  args.insert(args.begin(), "retroview");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return host::ParseOptions(static_cast<int>(argv.size()), argv.data(), out, error);
}

TEST(ParseOptions, AcceptsEveryOptionInBothForms) {
  struct Case {
    std::vector<std::string> args;
    // The lambdas in the table capture nothing, so each converts to this plain function pointer
    // and a row can carry its own checks.
    void (*check)(const Options&);
  };
  // Besides the two forms, with a space or with '=', the rows fix some general rules. Values are
  // matched without regard to case ("On", "Mcga", "36H"), the last of a repeated option wins, "--"
  // makes the next word a path even if it starts with dashes, and a lone "-" is a path as well.
  // The numeric rows sit at the ends of the ranges, such as 0 and 640 for --heap-kb.
  const Case cases[] = {
      {{}, [](const Options& o) {
         EXPECT_EQ(o.host, HostKind::Auto);
         EXPECT_EQ(o.display, platform::DisplayClass::Vga);
         // Clock and sound stay unset rather than getting a default here, because their defaults
         // depend on the host, which may still be Auto at this point. MakeMachineConfig settles
         // them.
         EXPECT_FALSE(o.clock.has_value());
         EXPECT_FALSE(o.sound.has_value());
         EXPECT_EQ(o.heap_kb, 512u);
         // -1 means that the option was not given. 0 cannot serve for that, since --loops 0 and
         // --speed 0 are accepted values.
         EXPECT_EQ(o.loops, -1);
         EXPECT_EQ(o.speed, -1);
         EXPECT_TRUE(o.start_dir.empty());
       }},
      {{"--host", "headless"}, [](const Options& o) { EXPECT_EQ(o.host, HostKind::Headless); }},
      {{"--host=terminal"}, [](const Options& o) { EXPECT_EQ(o.host, HostKind::Terminal); }},
      {{"--host", "window"}, [](const Options& o) { EXPECT_EQ(o.host, HostKind::Window); }},
      {{"--display=mono"}, [](const Options& o) { EXPECT_EQ(o.display, platform::DisplayClass::Mono); }},
      {{"--display", "ega"}, [](const Options& o) { EXPECT_EQ(o.display, platform::DisplayClass::Ega); }},
      {{"--clock", "real"}, [](const Options& o) { EXPECT_EQ(o.clock, platform::ClockKind::Real); }},
      {{"--clock=virtual"}, [](const Options& o) { EXPECT_EQ(o.clock, platform::ClockKind::Virtual); }},
      {{"--sound", "off"}, [](const Options& o) { EXPECT_EQ(o.sound, false); }},
      {{"--sound=On"}, [](const Options& o) { EXPECT_EQ(o.sound, true); }},
      {{"--heap-kb", "0"}, [](const Options& o) { EXPECT_EQ(o.heap_kb, 0u); }},
      {{"--heap-kb=640"}, [](const Options& o) { EXPECT_EQ(o.heap_kb, 640u); }},
      {{"--loops", "1"}, [](const Options& o) { EXPECT_EQ(o.loops, 1); }},
      {{"--loops=0"}, [](const Options& o) { EXPECT_EQ(o.loops, 0); }},
      {{"--speed", "32767"}, [](const Options& o) { EXPECT_EQ(o.speed, 32767); }},
      {{"--speed=0"}, [](const Options& o) { EXPECT_EQ(o.speed, 0); }},
      {{"--root", "/r", "d"}, [](const Options& o) {
         EXPECT_EQ(o.root, "/r");
         // "/r" is used up as the value of --root, so the next bare word is the first path and
         // becomes the start directory.
         EXPECT_EQ(o.start_dir, "d");
       }},
      {{"--trace=t.jsonl"}, [](const Options& o) { EXPECT_EQ(o.trace, "t.jsonl"); }},
      {{"--script", "s.txt"}, [](const Options& o) {
         EXPECT_EQ(o.script, "s.txt");
         EXPECT_EQ(o.host, HostKind::Headless) << "a script asks for the headless host";
       }},
      {{"--", "--odd-dir"}, [](const Options& o) { EXPECT_EQ(o.start_dir, "--odd-dir"); }},
      {{"-"}, [](const Options& o) { EXPECT_EQ(o.start_dir, "-"); }},
      {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"--version"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
      {{"-h"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"-V"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
      {{"--display", "VGA"}, [](const Options& o) { EXPECT_EQ(o.display, platform::DisplayClass::Vga); }},
      {{"--display=Mcga"}, [](const Options& o) { EXPECT_EQ(o.display, platform::DisplayClass::Mcga); }},
      {{"--host", "HEADLESS"}, [](const Options& o) { EXPECT_EQ(o.host, HostKind::Headless); }},
      {{"--clock=Real"}, [](const Options& o) { EXPECT_EQ(o.clock, platform::ClockKind::Real); }},
      {{"--host", "terminal", "--host", "headless"}, [](const Options& o) { EXPECT_EQ(o.host, HostKind::Headless); }},
      {{"--max-duration", "90m", "--export", "a.gif", "f.fli"}, [](const Options& o) {
         // The suffix sets the unit: 90m is 90 * 60,000 = 5,400,000 ms. A bare number counts
         // seconds, so the "30" in a later row gives 30,000 ms.
         EXPECT_EQ(o.max_duration_ms, 90 * 60'000);
       }},
      {{"--export=a.gif", "--max-duration=36H", "f.fli"}, [](const Options& o) {
         EXPECT_EQ(o.max_duration_ms, int64_t{36} * 3'600'000);
       }},
      {{"--export=a.gif", "--max-duration", "30", "f.fli"}, [](const Options& o) { EXPECT_EQ(o.max_duration_ms, 30'000); }},
      {{"--export=a.gif", "--max-duration", "8760h", "f.fli"}, [](const Options& o) {
         // The longest duration is itself accepted. 8760 hours are 31,536,000,000 ms, more than 32
         // bits can hold, so the field and the arithmetic need 64 bits.
         EXPECT_EQ(o.max_duration_ms, host::kMaxMaxDurationMs);
       }},
      {{"--aspect", "--export=a.png", "f.pcx"}, [](const Options& o) {
         EXPECT_EQ(o.export_path, "a.png");
         EXPECT_TRUE(o.aspect);
         EXPECT_EQ(o.host, HostKind::Headless) << "an export runs on the headless host";
       }},
      {{"--export-tree", "out", "in"}, [](const Options& o) {
         EXPECT_EQ(o.export_tree, "out");
         EXPECT_EQ(o.start_dir, "in");
         // 0 cannot be typed, as --jobs takes 1 to 1024, so it is free to mean that no number was
         // asked for.
         EXPECT_EQ(o.jobs, 0) << "the processors there are";
         EXPECT_EQ(o.shard_count, 0);
         EXPECT_FALSE(o.force || o.verbose);
         EXPECT_EQ(o.host, HostKind::Headless);
       }},
      {{"--export-tree=out", "--jobs", "8", "--shard=2/3", "--force", "--verbose", "--aspect", "--max-duration=1h",
        "in"},
       [](const Options& o) {
         EXPECT_EQ(o.jobs, 8);
         // K/N is split at the slash, and K counts from 1: 2/3 is the second of three shards, 1/1
         // is the whole, and 0/3 is refused in the next test.
         EXPECT_EQ(o.shard, 2);
         EXPECT_EQ(o.shard_count, 3);
         EXPECT_TRUE(o.force && o.verbose && o.aspect);
         EXPECT_EQ(o.max_duration_ms, 3'600'000);
       }},
      {{"--export-tree", "out", "--jobs=1", "--shard", "1/1", "in"}, [](const Options& o) {
         EXPECT_EQ(o.jobs, 1);
         EXPECT_EQ(o.shard, 1);
       }},
      {{"--thumbnail", "128", "in.pcx", "out.png"}, [](const Options& o) {
         EXPECT_EQ(o.thumbnail_size, 128);
         // Only --thumbnail takes two paths. The input goes into start_dir like any other path and
         // the second into thumbnail_output; without this option a second path is an error.
         EXPECT_EQ(o.start_dir, "in.pcx");
         EXPECT_EQ(o.thumbnail_output, "out.png");
         EXPECT_EQ(o.host, HostKind::Headless);
       }},
  };
  for (const Case& c : cases) {
    // Prints the row's words with any failure inside the loop, since the line number alone would
    // not tell which row failed.
    SCOPED_TRACE(testing::PrintToString(c.args));
    Options options;
    std::string error;
    // Asserts rather than expects, because the row's checks would say nothing useful about options
    // that were refused.
    ASSERT_TRUE(Parse(c.args, options, &error)) << error;
    c.check(options);
  }
}

TEST(ParseOptions, RefusesBadOptionsWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string message_part;
  };
  // Many rows lie one step past a limit: 641 KB, 32768 passes, 1025 workers, 8761h. Others make
  // sure that a number is not wrapped or cut short: 65535 must not turn into a 16-bit -1, "12k"
  // must not be read as 12, and the row of twenty nines does not fit in 64 bits. A typed -1 is
  // refused too, though -1 is the inner mark for "not given". The rest are options without the one
  // they depend on, or pairs that exclude each other.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--help=yes"}, "unknown option"},
      {{"--host", "x11"}, "--host: 'x11' is not one of window, terminal, headless"},
      {{"--display=xga"}, "'xga' is not one of vga, ega, cga, mcga, pga, mono"},
      {{"--clock", "fast"}, "'fast' is not one of real, virtual"},
      {{"--display", "Xga"}, "--display: 'Xga' is not one of"},
      {{"--sound", "loud"}, "--sound: 'loud' is not one of on, off"},
      {{"--heap-kb", "641"}, "from 0 to 640"},
      {{"--heap-kb", "-1"}, "from 0 to 640"},
      {{"--heap-kb", "12k"}, "from 0 to 640"},
      {{"--loops", "-1"}, "--loops: '-1' is not a number of passes from 0 to 32767"},
      {{"--loops=32768"}, "from 0 to 32767"},
      {{"--speed", "fast"}, "--speed: 'fast' is not a number of delay steps from 0 to 32767"},
      {{"--speed", "65535"}, "from 0 to 32767"},
      {{"--root"}, "--root needs a value"},
      {{"--trace="}, "--trace needs a value"},
      {{"a", "b"}, "only one directory or file"},
      {{"--host", "window", "--script", "s.txt"}, "--script works only with --host headless"},
      {{"--aspect", "f.pcx"}, "--aspect works only with --export"},
      {{"--export", "a.gif", "--script", "s.txt", "f.fli"}, "--export and --script do not go together"},
      {{"--host", "window", "--export", "a.gif", "f.fli"}, "does not go with --host window"},
      {{"--export"}, "--export needs a value"},
      {{"--max-duration", "2h", "f.fli"}, "--max-duration works only with --export"},
      {{"--export=a.gif", "--max-duration", "0", "f.fli"}, "--max-duration: '0' is not a duration from 1s to 8760h"},
      {{"--export=a.gif", "--max-duration", "8761h", "f.fli"}, "is not a duration"},
      {{"--export=a.gif", "--max-duration", "1.5h", "f.fli"}, "is not a duration"},
      {{"--export=a.gif", "--max-duration", "-1", "f.fli"}, "is not a duration"},
      {{"--export=a.gif", "--max-duration", "2d", "f.fli"}, "is not a duration"},
      {{"--export=a.gif", "--max-duration", "99999999999999999999", "f.fli"}, "is not a duration"},
      {{"--export=a.gif", "--max-duration"}, "--max-duration needs a value"},
      {{"--export-tree", "out"}, "--export-tree needs the DIR to export"},
      {{"--export-tree", "out", "--export", "a.gif", "in"}, "--export-tree and --export do not go together"},
      {{"--export-tree", "out", "--script", "s.txt", "in"}, "--export-tree and --script do not go together"},
      {{"--export-tree", "out", "--host", "terminal", "in"}, "does not go with --host terminal"},
      {{"--export-tree", "out", "a", "b"}, "only one directory or file"},
      {{"--jobs", "4", "in"}, "--jobs works only with --export-tree"},
      {{"--export-tree", "out", "--trace", "t.jsonl", "in"}, "--trace is for one run"},
      {{"--shard", "1/2", "in"}, "--shard works only with --export-tree"},
      {{"--force", "in"}, "--force works only with --export-tree"},
      {{"--verbose", "in"}, "--verbose works only with --export-tree"},
      {{"--export-tree=o", "--jobs", "0", "in"}, "--jobs: '0' is not a number of workers from 1 to 1024"},
      {{"--export-tree=o", "--jobs", "1025", "in"}, "from 1 to 1024"},
      {{"--export-tree=o", "--jobs", "two", "in"}, "from 1 to 1024"},
      {{"--export-tree=o", "--shard", "0/3", "in"}, "--shard: '0/3' is not K/N"},
      {{"--export-tree=o", "--shard", "4/3", "in"}, "is not K/N"},
      {{"--export-tree=o", "--shard", "3", "in"}, "is not K/N"},
      {{"--export-tree=o", "--shard", "1/x", "in"}, "is not K/N"},
      {{"--thumbnail", "0", "a", "b"}, "--thumbnail: '0' is not a size in pixels from 1 to 4096"},
      {{"--thumbnail", "5000", "a", "b"}, "from 1 to 4096"},
      {{"--thumbnail", "128", "a"}, "--thumbnail needs SIZE, the INPUT file and the OUTPUT.png"},
      {{"--thumbnail", "128", "a", "b", "c"}, "only one directory or file"},
      {{"--thumbnail", "128", "--export", "x.png", "a", "b"}, "--thumbnail goes with no --export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Options options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, options, &error));
    // Each row names a part that is not empty, so a refusal that leaves the message blank fails
    // here.
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
  }
}

TEST(HelpAndVersion, NameEveryOptionAndTheLibraries) {
  const std::string help = host::HelpText();
  // This list is kept by hand: an option added to the parser is not checked in the help until it
  // is added here too.
  for (const char* option : {"--host", "--display", "--root", "--clock", "--sound", "--heap-kb", "--loops", "--speed",
                             "--script",
                             "--trace", "--export", "--aspect", "--max-duration", "--export-tree", "--jobs", "--shard",
                             "--force", "--verbose", "--thumbnail", "--help", "--version",
                             "man retroview"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  const std::string version = host::VersionText();
  // rfind with position 0 can match only at the very start, so this tests for a prefix. The
  // newline in it makes sure that nothing follows the version on the first line.
  EXPECT_EQ(version.rfind("retroview " RETROVIEW_VERSION "\n", 0), 0u) << version;
  EXPECT_NE(version.find("libdeflate "), std::string::npos);
  EXPECT_NE(version.find("giflib "), std::string::npos);
  EXPECT_NE(version.find("chafa "), std::string::npos);
  EXPECT_NE(version.find("zlib "), std::string::npos);
#ifdef RETROVIEW_HAVE_SDL2
  // SDL2 is looked for only in a build that has it, so the test also passes where the macro is not
  // defined.
  EXPECT_NE(version.find("SDL2 "), std::string::npos);
#endif
}

// GoogleTest makes a new fixture for each test, so each one starts with its own temporary
// directory and sees nothing of another's files.
class MachineConfigTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;
  // The path need not exist, which lets a test ask for something missing. It is not resolved
  // either, so "..", links and a trailing slash reach the code under test as written.
  std::string Path(const std::string& relative) { return (dir_.path() / relative).string(); }
  // Resolves links and "..", which is the form that the config holds. It throws when the path does
  // not exist, so it is only for things the test has made.
  std::string Canonical(const std::string& relative) {
    return std::filesystem::canonical(dir_.path() / relative).string();
  }
};

// With no root given, the start directory becomes the root as well. The rest of the test shows
// where the clock comes from.
TEST_F(MachineConfigTest, RootDefaultsToTheStartDirectory) {
  dir_.MakeDir("pics");
  Options options;
  options.start_dir = Path("pics");
  platform::MachineConfig config;
  std::string error;
  ASSERT_TRUE(host::MakeMachineConfig(options, HostKind::Headless, config, &error)) << error;
  EXPECT_EQ(config.start_dir, Canonical("pics"));
  EXPECT_EQ(config.root, Canonical("pics"));
  EXPECT_EQ(config.clock, platform::ClockKind::Virtual);

  // Only the kind passed in changes here, and the clock follows it: virtual for headless, real for
  // a window. options.host plays no part in this, as it is still Auto.
  ASSERT_TRUE(host::MakeMachineConfig(options, HostKind::Window, config, &error)) << error;
  EXPECT_EQ(config.clock, platform::ClockKind::Real);
  options.clock = platform::ClockKind::Virtual;
  ASSERT_TRUE(host::MakeMachineConfig(options, HostKind::Terminal, config, &error)) << error;
  // A clock that was asked for wins over the host's own default.
  EXPECT_EQ(config.clock, platform::ClockKind::Virtual);
}

// --loops and --speed reach the program in its environment block, and only when given.
TEST_F(MachineConfigTest, LoopsAndSpeedGoIntoTheProgramsEnvironment) {
  struct Case {
    // 16 bits hold the whole accepted range, 0 to 32767, and leave -1 free for "not given".
    int16_t loops, speed;
    std::vector<std::string> environment;
  };
  // -1 leaves the variable out, while 0 is written like any other number. The vectors are compared
  // in order, so loops has to come before speed.
  const Case cases[] = {
      {-1, -1, {}},
      {1, -1, {"RETROVIEW_LOOPS=1"}},
      {-1, 0, {"RETROVIEW_SPEED=0"}},
      {0, 32767, {"RETROVIEW_LOOPS=0", "RETROVIEW_SPEED=32767"}},
  };
  for (const Case& c : cases) {
    Options options;
    options.start_dir = dir_.path().string();
    options.loops = c.loops;
    options.speed = c.speed;
    platform::MachineConfig config;
    ASSERT_TRUE(host::MakeMachineConfig(options, HostKind::Headless, config, nullptr));
    EXPECT_EQ(config.environment, c.environment) << c.loops << " " << c.speed;
  }
}

TEST_F(MachineConfigTest, SoundIsOnButInTheTerminalUnlessAsked) {
  Options options;
  options.start_dir = dir_.path().string();
  platform::MachineConfig config;
  for (const auto& [kind, sound] : {std::pair{HostKind::Headless, true}, std::pair{HostKind::Window, true},
                                    std::pair{HostKind::Terminal, false}}) {
    // The same config goes through every round, so each call has to set the sound anew and not
    // keep what the last one left.
    ASSERT_TRUE(host::MakeMachineConfig(options, kind, config, nullptr));
    EXPECT_EQ(config.sound, sound);
  }
  // The option has three states: unset follows the host, while true and false override it in
  // either direction, as the terminal and the headless host show here.
  options.sound = true;
  ASSERT_TRUE(host::MakeMachineConfig(options, HostKind::Terminal, config, nullptr));
  EXPECT_TRUE(config.sound);
  options.sound = false;
  ASSERT_TRUE(host::MakeMachineConfig(options, HostKind::Headless, config, nullptr));
  EXPECT_FALSE(config.sound);
}

TEST_F(MachineConfigTest, StartDirectoryDefaultsToTheCurrentOne) {
  Options options;
  platform::MachineConfig config;
  std::string error;
  ASSERT_TRUE(host::MakeMachineConfig(options, HostKind::Headless, config, &error)) << error;
  // An empty start_dir stands for the working directory. The expected path is made canonical
  // because the config holds resolved paths.
  EXPECT_EQ(config.start_dir, std::filesystem::canonical(std::filesystem::current_path()).string());
}

TEST_F(MachineConfigTest, RootMustHoldTheStartDirectory) {
  dir_.MakeDir("ab/inner");
  dir_.MakeDir("abc");
  dir_.Write("file.pcx", {1, 2, 3});
  struct Case {
    std::string root;
    std::string start;
    bool ok;
    std::string message_part;
  };
  // Whether the start lies inside the root is decided by whole path components after resolving, so
  // a root may hold itself and a trailing slash changes nothing. A missing path and a root that is
  // a file have messages of their own, apart from "not inside".
  const Case cases[] = {
      {"ab", "ab/inner", true, ""},
      {"ab", "ab", true, ""},
      {"ab/", "ab/inner/", true, ""},
      {"ab", "abc", false, "is not inside the root"},  // a common prefix is not enough
      {"ab/inner", "ab", false, "is not inside the root"},
      {"missing", "ab", false, "missing' does not exist"},
      {"ab", "nothere", false, "does not exist"},
      {"ab", "file.pcx", false, "is not inside the root"},  // a file starts in the folder that holds it
      {"file.pcx", "ab", false, "is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " " + c.start);
    Options options;
    options.root = Path(c.root);
    options.start_dir = Path(c.start);
    platform::MachineConfig config;
    std::string error;
    EXPECT_EQ(host::MakeMachineConfig(options, HostKind::Headless, config, &error), c.ok) << error;
    // An accepted row has no message to look for; its part is left empty.
    if (!c.ok) {
      EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    }
  }
}

// Whether MakeMachineConfig, asked by a user without root's powers, refuses a start directory
// with a message that holds message_part: 0 when it does, 1 when it accepts it, 2 otherwise.
int UnprivilegedVerdict(const std::string& start, const std::string& message_part) {
  // Root may read a directory whatever its mode bits say, so a permission test run as root would
  // prove nothing without this step. The lambda's result comes back as the verdict.
  return testing_support::RunUnprivileged([&] {
    Options options;
    options.start_dir = start;
    platform::MachineConfig config;
    std::string error;
    if (host::MakeMachineConfig(options, HostKind::Headless, config, &error)) return 1;
    // An empty message_part is found in any message, so a caller that passes "" gets 1 for
    // accepted and 0 for any refusal, never 2.
    return error.find(message_part) != std::string::npos ? 0 : 2;
  });
}

// A start path that names a file starts in the directory that holds it (a link to a file is
// that directory's entry, not its target's) and asks for the file by its host name.
TEST_F(MachineConfigTest, AStartFileStartsInItsDirectory) {
  dir_.Write("pics/sunset.pcx", {1});
  dir_.Write("other/far.pcx", {2});
  // A relative target counts from the link's own directory, so from pics it leads to other/far.pcx
  // in the temporary directory.
  std::filesystem::create_symlink("../other/far.pcx", dir_.path() / "pics" / "link.pcx");
  struct Case {
    std::string root;  // "" for none
    std::string start;
    std::string start_dir;
    std::string start_file;
    std::string message_part;  // "" when accepted
  };
  // The two rows for link.pcx differ only in the root. With "." the root is the whole temporary
  // directory and holds the target; with none the root becomes pics, and other/far.pcx lies
  // outside it. A slash after a file's name asks for a directory, so that path counts as missing.
  const Case cases[] = {
      {"", "pics/sunset.pcx", "pics", "sunset.pcx", ""},
      {"", "pics/../pics/sunset.pcx", "pics", "sunset.pcx", ""},
      {"", "pics", "pics", "", ""},
      {".", "pics/link.pcx", "pics", "link.pcx", ""},  // the link's target lies on drive C:
      {"", "pics/link.pcx", "", "", "is a link that leads outside drive C: or nowhere"},
      {"pics", "other/far.pcx", "", "", "is not inside the root"},
      {"", "pics/sunset.pcx/", "", "", "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Options options;
    // The root is set only when the row names one, because Path("") would give the temporary
    // directory itself and not "none".
    if (!c.root.empty()) options.root = Path(c.root);
    options.start_dir = Path(c.start);
    platform::MachineConfig config;
    std::string error;
    const bool ok = host::MakeMachineConfig(options, HostKind::Headless, config, &error);
    EXPECT_EQ(ok, c.message_part.empty()) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
      // After a refusal the config is not looked at, and those rows leave the expected directory
      // and file empty.
      continue;
    }
    EXPECT_EQ(config.start_dir, Canonical(c.start_dir));
    // Stays empty when the start is a directory. For the link it is link.pcx and not far.pcx, the
    // name of the target.
    EXPECT_EQ(config.start_file, c.start_file);
  }
}

TEST_F(MachineConfigTest, MessagesNameTheRealCause) {
  // A link can be made before its target exists, so the two can point at each other and resolving
  // either never ends at a file.
  std::filesystem::create_symlink("loop2", dir_.path() / "loop1");
  std::filesystem::create_symlink("loop1", dir_.path() / "loop2");
  // The two long rows pass different limits of Linux: 300 letters are more than the 255 bytes
  // usual for one name, and 5,001 characters are more than the 4,096 for a whole path, though the
  // slashes would collapse into one.
  const std::pair<std::string, std::string> cases[] = {
      {Path("loop1"), "a loop of links"},
      {Path("loop1/inner"), "a loop of links"},
      {Path(std::string(300, 'x')), "the name is too long"},
      {std::string(5000, '/') + "x", "the name is too long"},
      {Path("missing"), "does not exist"},
      // A name that is nowhere is not called a directory: it may as well have meant a file.
      {Path("nope.pcx"), "'" + Path("nope.pcx") + "' does not exist: there is no file or directory of that name"},
      {Path("nodir/nope.pcx"), "nope.pcx' does not exist: there is no file or directory of that name"},
  };
  for (const auto& [start, message_part] : cases) {
    // Cuts the path in the trace, so that the row with thousands of slashes does not flood the
    // output.
    SCOPED_TRACE(start.substr(0, 80));
    Options options;
    options.start_dir = start;
    platform::MachineConfig config;
    std::string error;
    EXPECT_FALSE(host::MakeMachineConfig(options, HostKind::Headless, config, &error));
    EXPECT_NE(error.find(message_part), std::string::npos) << error.substr(0, 200);
  }
}

// The unprivileged user has to pass through the temporary directory, so that is opened with 0755
// first. Of the others, 0311 lets strangers enter but not list, and 0700 keeps them out
// altogether.
TEST_F(MachineConfigTest, ADirectoryThatMayNotBeReadSaysPermissionDenied) {
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(dir_.MakeDir("unreadable").c_str(), 0311);  // may be entered, not listed
  ::chmod(dir_.MakeDir("closed").c_str(), 0700);
  // The owner can still create this inside the closed directory. Others cannot reach it whatever
  // its own mode is, because the way leads through closed.
  dir_.MakeDir("closed/inner");
  ::chmod(dir_.MakeDir("open").c_str(), 0755);
  // The control case: a readable directory in the same place is accepted, so the refusals below
  // come from the modes and not from the temporary directory or the change of user.
  EXPECT_EQ(UnprivilegedVerdict(Path("open"), ""), 1);
  for (const char* start : {"unreadable", "closed/inner", "closed"}) {
    EXPECT_EQ(UnprivilegedVerdict(Path(start), "permission denied"), 0) << start;
  }
}

TEST(DurationText, SaysTheSpanAsAPersonWould) {
  // The text uses the largest unit that divides the span evenly, up to hours: 5,400,000 ms are not
  // whole hours, so they read as 90 minutes, and 1,500 ms fall through to milliseconds. A count of
  // one takes the singular, and 24 hours do not become a day.
  const std::pair<int64_t, const char*> cases[] = {{host::kDefaultMaxDurationMs, "24 hours"}, {3'600'000, "1 hour"},
                                                   {90 * 60'000, "90 minutes"},              {60'000, "1 minute"},
                                                   {1'000, "1 second"},                      {1'500, "1500 milliseconds"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(host::DurationText(ms), text);
}

}  // namespace
