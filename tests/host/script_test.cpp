/*
 * Checks the small command language that drives a headless run, from key names up to whole script
 * files. KeyFromName turns one word into a key code, ParseScript turns text into a list of
 * commands or an error with a line number, and LoadScript reads a file and hands back the same
 * kinds of result. Expected errors are mostly given as beginnings, so the tests pin the place and
 * the cause while leaving the end of the wording free.
 */
#include "host/headless/script.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/machine_fixture.h"

namespace {

using host::Script;
using host::ScriptOp;

TEST(KeyFromName, NamesCharactersAndRawCodes) {
  struct Case {
    const char* name;
    uint16_t key;
  };
  // The high byte is the scan code and the low byte the character: "a" is 0x1E with 0x61, "A" the
  // same key with 0x41. Case is ignored in names such as "esc" but counts for single characters.
  // Keys without a character, such as the arrows, have a low byte of 0.
  const Case cases[] = {
      {"Up", 0x4800},    {"Down", 0x5000},  {"Left", 0x4B00},   {"Right", 0x4D00},     {"PgUp", 0x4900},
      {"PgDn", 0x5100},  {"Home", 0x4700},  {"End", 0x4F00},    {"Enter", 0x1C0D},     {"Esc", 0x011B},
      {"Space", 0x3920}, {"Tab", 0x0F09},   {"Backspace", 0x0E08}, {"F1", 0x3B00},     {"F10", 0x4400},
      {"esc", 0x011B},   {"a", 0x1E61},     {"A", 0x1E41},      {"q", 0x1071},         {"m", 0x326D},
      {"1", 0x0231},     {"0", 0x0B30},     {"!", 0x0221},      {"/", 0x352F},         {"?", 0x353F},
      {"\\", 0x2B5C},    {"`", 0x2960},     {"~", 0x297E},      {"\"", 0x2822},        {"#", 0x0423},
      {"0x48E0", 0x48E0}, {"0X011b", 0x011B},
  };
  for (const Case& c : cases) {
    uint16_t key = 0;
    EXPECT_TRUE(host::KeyFromName(c.name, key)) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
  // A raw code needs exactly four hex digits after 0x, so both two and five are refused, as is a
  // byte beyond ASCII.
  for (const char* bad : {"", "F11", "Escape", "0x48", "0x48E0F", "0xZZ00", "ab", "\x80"}) {
    uint16_t key = 0;
    EXPECT_FALSE(host::KeyFromName(bad, key)) << bad;
  }
}

TEST(ParseScript, UntilModeTakesVesaModes) {
  // Modes are read as hex with or without a prefix or a trailing h: plain "101" is 0x101, not a
  // hundred and one.
  for (const auto& [word, mode] : std::vector<std::pair<std::string, uint16_t>>{
           {"101", 0x101}, {"0x101", 0x101}, {"105h", 0x105}, {"0X100", 0x100}, {"13", 0x13}}) {
    Script script;
    std::string error;
    ASSERT_TRUE(host::ParseScript("until-mode " + word + "\n", script, &error)) << word << ": " << error;
    EXPECT_EQ(script.commands.at(0).mode, mode) << word;
  }
}

TEST(ParseScript, ReadsEveryCommand) {
  const std::string text =
      "# a comment\n"
      "\n"
      "key Enter\n"
      "key Down x3\r\n"
      "  wait 250  \n"
      "until-mode 13\n"
      "until-mode 3h 500\n"
      "until-idle\n"
      "until-idle 800\n"
      "shot out/first shot.png\n"
      "text screen.txt\n"
      "state s.json\n"
      "record rec\n"
      "record off\n"
      "key #\n";
  Script script;
  std::string error;
  ASSERT_TRUE(host::ParseScript(text, script, &error)) << error;
  ASSERT_EQ(script.commands.size(), 13u);
  const auto& c = script.commands;
  EXPECT_EQ(c[0].op, ScriptOp::Key);
  EXPECT_EQ(c[0].key, 0x1C0D);
  EXPECT_EQ(c[0].line, 3);
  // This line ends in CR LF; the CR must not become part of the repeat count.
  EXPECT_EQ(c[1].repeat, 3u);
  EXPECT_EQ(c[2].op, ScriptOp::Wait);
  EXPECT_EQ(c[2].ms, 250);
  EXPECT_EQ(c[3].op, ScriptOp::UntilMode);
  EXPECT_EQ(c[3].mode, 0x13);
  // With no time given, the default limit is filled in while parsing, so whatever runs the command
  // finds a time in place.
  EXPECT_EQ(c[3].ms, host::kDefaultUntilMs);
  EXPECT_EQ(c[4].mode, 0x03);
  EXPECT_EQ(c[4].ms, 500);
  EXPECT_EQ(c[5].op, ScriptOp::UntilIdle);
  EXPECT_EQ(c[5].ms, host::kDefaultUntilMs);
  EXPECT_EQ(c[6].ms, 800);
  EXPECT_EQ(c[7].op, ScriptOp::Shot);
  // A path runs to the end of its line, spaces included, and needs no quotes.
  EXPECT_EQ(c[7].path, "out/first shot.png");
  EXPECT_EQ(c[8].op, ScriptOp::Text);
  EXPECT_EQ(c[9].op, ScriptOp::State);
  EXPECT_EQ(c[10].op, ScriptOp::Record);
  EXPECT_EQ(c[10].path, "rec");
  EXPECT_EQ(c[11].op, ScriptOp::RecordOff);
  // A # starts a comment only at the head of a line; here it is the key to press.
  EXPECT_EQ(c[12].key, 0x0423);
  EXPECT_EQ(c[12].line, 15);
}

TEST(ParseScript, ReportsTheFirstBadLineWithItsNumber) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The row with a NUL byte passes its length, 14, because a string built from the literal alone
  // would stop at the NUL. The over-long row shows that the limit of 8192 bytes holds for comments
  // too.
  const Case cases[] = {
      {"jump 3\n", "script:1: unknown command 'jump'"},
      {"# c\n\nkey\n", "script:3: key needs a key name"},
      {"key Enter\nkey Escape\n", "script:2: unknown key 'Escape'"},
      {"key a x0\n", "script:1: 'x0' is not a repeat count xN with N from 1 to 10000"},
      {"key a 3\n", "script:1: '3' is not a repeat count"},
      {"key a x2 x3\n", "script:1: too many arguments"},
      {"wait\n", "script:1: wait needs a time in milliseconds"},
      {"wait -5\n", "script:1: '-5' is not a time in milliseconds"},
      {"wait 1.5\n", "script:1: '1.5' is not a time"},
      {"wait 86400001\n", "script:1: '86400001' is not a time"},
      {"wait 1 2\n", "script:1: too many arguments"},
      {"until-mode\n", "script:1: until-mode needs a video mode in hex"},
      {"until-mode 1g\n", "script:1: '1g' is not a video mode in hex"},
      {"until-mode 1130\n", "script:1: '1130' is not a video mode"},
      {"until-mode 13 soon\n", "script:1: 'soon' is not a time"},
      {"until-idle 5 6\n", "script:1: too many arguments"},
      {"shot\n", "script:1: shot needs a file name"},
      {"text   \n", "script:1: text needs a file name"},
      {"state\n", "script:1: state needs a file name"},
      {"record\n", "script:1: record needs a directory or 'off'"},
      {"wait 5\nwait 5\nwait x\n", "script:3:"},
      {"until-idle 199\n", "script:1: until-idle 199 can never be met: the program must be idle for 200 ms"},
      {"key " + std::string(100, 'k') + "\n", "script:1: unknown key '" + std::string(40, 'k') + "...'"},
      {std::string("wait 5\nkey a\0\n", 14), "script:2: a NUL byte"},
      {"wait 5\n\n# " + std::string(host::kMaxScriptLineBytes, '#') + "\n",
       "script:3: the line is longer than 8192 bytes"},
  };
  for (const Case& c : cases) {
    Script script;
    std::string error;
    EXPECT_FALSE(host::ParseScript(c.text, script, &error)) << c.text;
    // rfind from position 0 can match only at the start, so this asks whether the message begins
    // with the expected text.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
    // Messages stay short whatever the script holds: the 100-letter key name is quoted as its
    // first 40 letters and three dots.
    EXPECT_LT(error.size(), 200u);
  }
}

TEST(ParseScript, SkipsAByteOrderMarkAndTakesTheShortestIdleWait) {
  Script script;
  std::string error;
  ASSERT_TRUE(host::ParseScript("\xEF\xBB\xBFwait 5\r\nuntil-idle 200\n", script, &error, "look.txt")) << error;
  ASSERT_EQ(script.commands.size(), 2u);
  // 200 ms is the least that until-idle accepts; the table above has 199 refused.
  EXPECT_EQ(script.commands[1].ms, 200);
  EXPECT_EQ(script.name, "look.txt");
  // The mark is skipped only at the very start of the text. On a later line it is part of the
  // first word, which then is no known command. The name passed in replaces "script" in the
  // message.
  EXPECT_FALSE(host::ParseScript("wait 5\n\xEF\xBB\xBFwait 5\n", script, &error, "look.txt"));
  EXPECT_EQ(error.rfind("look.txt:2: unknown command", 0), 0u) << error;
}

// Only a regular file of a bounded size is read: a device or a FIFO with no writer is refused
// at once instead of read for ever, and errors name the file as the user gave it.
TEST(LoadScript, OnlyRegularFilesOfBoundedSize) {
  testing_support::TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so a
  // loader that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (dir.path() / "huge.txt").string();
  // Growing an empty file gives it a size one byte over the limit without writing 16 MiB of data.
  std::filesystem::resize_file(dir.Write("huge.txt", {}), host::kMaxScriptBytes + 1);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/dev/zero", "cannot read the script '/dev/zero': it is not a regular file"},
      {fifo, "cannot read the script '" + fifo + "': it is not a regular file"},
      {huge, "cannot read the script '" + huge + "': it is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    Script script;
    std::string error;
    EXPECT_FALSE(host::LoadScript(c.path, script, &error)) << c.path;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // The file reads well but holds a bad command, so the error comes from parsing and carries the
  // path as it was given, followed by the line number.
  const std::string named = dir.Write("look.txt", {'w', 'a', 'i', 't', '\n'}).string();
  Script script;
  std::string error;
  EXPECT_FALSE(host::LoadScript(named, script, &error));
  EXPECT_EQ(error, named + ":1: wait needs a time in milliseconds");
}

TEST(LoadScript, UnreadableFilesAreRefused) {
  testing_support::TempDir dir;
  Script script;
  std::string error;
  EXPECT_FALSE(host::LoadScript((dir.path() / "none.txt").string(), script, &error));
  EXPECT_EQ(error.rfind("cannot read the script", 0), 0u) << error;
  // A directory gets a message of its own that names it as such, rather than the general one for
  // files that are not regular.
  EXPECT_FALSE(host::LoadScript(dir.path().string(), script, &error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  const auto file = dir.Write("ok.txt", {'w', 'a', 'i', 't', ' ', '5', '\n'});
  // The same script and error objects have been through two failures; a good file must still load
  // into them and leave just its one command.
  EXPECT_TRUE(host::LoadScript(file.string(), script, &error)) << error;
  EXPECT_EQ(script.commands.size(), 1u);
}

}  // namespace
