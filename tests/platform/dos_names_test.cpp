/*
 * Checks how host file names become DOS 8.3 names and how DOS names and patterns are then read.
 * ShortNames answers in the order of its input, while AssignShortNames returns a map from host
 * name to alias and can take an earlier map so that aliases last. IsShortName decides which names
 * need no alias, NormalizeDosComponent puts a typed name into the upper-case form the aliases
 * have, and WildcardMatches compares a pattern with such a name.
 */
#include "platform/dos/names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using platform::AssignShortNames;
using platform::IsShortName;
using platform::NormalizeDosComponent;
using platform::ShortNameMap;
using platform::ShortNames;
using platform::WildcardMatches;

// The two lists run in parallel: dos[i] is the name expected for host[i].
struct NameCase {
  std::vector<std::string> host;
  std::vector<std::string> dos;  // in the order of host
};

TEST(ShortNames, ValidNamesShowAsThemselvesAndOthersGetAliases) {
  // An alias drops spaces and leading dots, turns other unfit characters into an underscore, and
  // keeps six characters of the stem and three of the extension. "Long File Name.jpeg" thus goes
  // through LONGFILENAME and LONGFI to LONGFI~1.JPE. The two non-ASCII bytes after "caf" yield a
  // single underscore.
  const std::vector<NameCase> cases = {
      {{"README.TXT"}, {"README.TXT"}},
      {{"readme.txt"}, {"README.TXT"}},
      {{"Anim-1.fli", "x_y.P13"}, {"ANIM-1.FLI", "X_Y.P13"}},
      {{"Long File Name.jpeg"}, {"LONGFI~1.JPE"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"my pic.pcx"}, {"MYPIC~1.PCX"}},
      {{".profile", ".git"}, {"PROFIL~1", "GIT~1"}},
      {{"name."}, {"NAME~1"}},
      {{"a+b.txt"}, {"A_B~1.TXT"}},
      {{"caf\xC3\xA9.pcx"}, {"CAF_~1.PCX"}},
      {{"ninechars.txt"}, {"NINECH~1.TXT"}},
      {{"name.text"}, {"NAME~1.TEX"}},
      // Names that differ only in case: the first in sorted order keeps its own.
      {{"a.txt", "A.TXT"}, {"A~1.TXT", "A.TXT"}},
      // A real name of alias form stays, and the alias made beside it counts on from it.
      {{"Long File Name.jpeg", "LONGFI~1.JPE"}, {"LONGFI~2.JPE", "LONGFI~1.JPE"}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.host.front());
    EXPECT_EQ(ShortNames(c.host), c.dos);
  }
}

TEST(ShortNames, NumbersCountUpPerStemAndShortenTheStemPastNine) {
  std::vector<std::string> host;
  // Two-digit numbers from 10 to 21 keep sorted order and index order the same, so dos[i] belongs
  // to picture 10 + i.
  for (int i = 10; i < 22; ++i) host.push_back("holiday picture " + std::to_string(i) + ".pcx");
  const std::vector<std::string> dos = ShortNames(host);
  // Sorted host order: "...10" gets ~1, "...18" gets ~9, "...19" needs two digits.
  EXPECT_EQ(dos[0], "HOLIDA~1.PCX");
  EXPECT_EQ(dos[8], "HOLIDA~9.PCX");
  // The stem gives up a letter for the second digit, which keeps HOLID~10 at eight characters.
  EXPECT_EQ(dos[9], "HOLID~10.PCX");
  EXPECT_EQ(dos[11], "HOLID~12.PCX");
}

TEST(ShortNames, DoNotDependOnTheOrderTheHostListsNames) {
  std::vector<std::string> host = {"b long name.txt", "a long name.txt", "A.TXT", "a.txt", "zeta"};
  const std::vector<std::string> forward = ShortNames(host);
  std::vector<std::string> reversed_host(host.rbegin(), host.rend());
  std::vector<std::string> reversed = ShortNames(reversed_host);
  // Results follow the input order, so they are turned back before the comparison; each host name
  // then meets its own alias from the first run.
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(forward, reversed);
}

TEST(ShortNames, EarlierAliasesStayWhenNamesComeAndGo) {
  const std::vector<std::string> first = {"zz long name.txt", "keep me long.txt"};
  const ShortNameMap before = AssignShortNames(first);
  ASSERT_EQ(before.at("zz long name.txt"), "ZZLONG~1.TXT");

  // A new name sorting first would have taken ~1 in a fresh directory.
  const std::vector<std::string> second = {"zz long a.txt", "zz long name.txt"};
  // Aliases in the earlier map are reserved before new ones are numbered, so a name a program
  // already knows keeps pointing to the same file.
  const ShortNameMap after = AssignShortNames(second, before);
  EXPECT_EQ(after.at("zz long name.txt"), "ZZLONG~1.TXT");
  EXPECT_EQ(after.at("zz long a.txt"), "ZZLONG~2.TXT");
  // The map holds only names that are present now; an earlier entry whose file has gone is not
  // carried over.
  EXPECT_EQ(after.count("keep me long.txt"), 0u);
}

TEST(ShortNames, AreUniqueAndValidForAnyMixOfNames) {
  // A deterministic mix of awkward names: case twins, long stems, dots, spaces, non-ASCII.
  const std::vector<std::string> pieces = {"a", "A", "long name", "x.y.z", " ", ".", "~1", "\xC3\xA9",
                                           "ABCDEFGH", "+", "tx", "TXT"};
  std::vector<std::string> host;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same names on every
  // run and platform.
  uint32_t seed = 12345;
  for (int i = 0; i < 400; ++i) {
    std::string name;
    for (int part = 0; part < 3; ++part) {
      seed = seed * 1103515245u + 12345u;
      // The upper bits choose the piece, as the low bits of such a generator repeat after short
      // periods.
      name += pieces[(seed >> 16) % pieces.size()];
    }
    if (name != "." && name != ".." && name.find('/') == std::string::npos) host.push_back(name);
  }
  const ShortNameMap map = AssignShortNames(host);
  std::set<std::string> seen;
  for (const auto& [host_name, dos_name] : map) {
    SCOPED_TRACE(host_name);
    // insert reports false when the alias was already there, so a clash between two host names
    // shows up here.
    EXPECT_TRUE(seen.insert(dos_name).second) << dos_name;
    std::string normalized;
    ASSERT_TRUE(NormalizeDosComponent(dos_name, false, normalized)) << dos_name;
    // Normalizing must change nothing, which shows the alias is already in upper case and within
    // the 8.3 lengths.
    EXPECT_EQ(normalized, dos_name);
  }
  // Repeated host names share one map entry, so the count is compared with the distinct names; a
  // smaller map would mean a name was lost.
  EXPECT_EQ(map.size(), std::set<std::string>(host.begin(), host.end()).size());
}

TEST(ShortNames, ValidityOfHostNames) {
  // Lower case alone does not make a name unfit, but a leading or trailing dot, a second dot, a
  // space or an over-long part does.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"A", true},          {"ABCDEFGH.TXT", true}, {"abc.t", true},     {"~$#!.{}", true},
      {"ABCDEFGHI", false}, {"A.TEXT", false},      {"A.B.C", false},    {".A", false},
      {"A B", false},       {"A.", false},          {"", false},         {"\xC3\xA9.PCX", false},
      {"A+B", false},       {"A[1]", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsShortName(name), valid) << name;
}

TEST(DosComponents, AreUpperCasedAndCutAsDosCutsThem) {
  struct Case {
    const char* in;
    bool wildcards;
    bool ok;
    const char* out;
  };
  // Over-long parts are cut here, not refused as for host names: LONGFILENAME.TEXT becomes
  // LONGFILE.TEX. One trailing dot is dropped, and a star or question mark passes only when
  // wildcards are allowed.
  const std::vector<Case> cases = {
      {"readme.txt", false, true, "README.TXT"}, {"LONGFILENAME.TEXT", false, true, "LONGFILE.TEX"},
      {"NAME.", false, true, "NAME"},            {"A.B.C", false, false, ""},
      {"", false, false, ""},                    {".X", false, false, ""},
      {"A*B", false, false, ""},                 {"*.*", true, true, "*.*"},
      {"a?.pcx", true, true, "A?.PCX"},          {"A:B", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    EXPECT_EQ(NormalizeDosComponent(c.in, c.wildcards, out), c.ok);
    // The output is compared only on success; its content after a refusal is left open.
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(Wildcards, MatchAsDosFixedFormNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A question mark also matches a missing character, so "A?.TXT" takes A.TXT, but ABC.TXT has one
  // character too many. A lone "*" accepts any extension, while "*." wants none and "README" does
  // not match README.TXT.
  const std::vector<Case> cases = {
      {"*.*", "README.TXT", true}, {"*.*", "README", true},   {"*.*", ".", true},
      {"*", "README.TXT", true},   {"*", "README", true},     {"*.PCX", "A.PCX", true},
      {"*.PCX", "A.FLI", false},   {"A?.TXT", "A.TXT", true}, {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false}, {"NAME.*", "NAME", true}, {"NAME.*", "NAMES.TXT", false},
      {"*.", "README", true},      {"*.", "README.TXT", false}, {"?", "A", true},
      {"?", "AB", false},          {"README.TXT", "README.TXT", true}, {"README", "README.TXT", false},
      // Anything after a "*" in its part is not looked at.
      {"*A.TXT", "B.TXT", true},   {"A*.*", ".", false},      {"A*.*", "..", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
