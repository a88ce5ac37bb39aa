#include "host/common/us_keyboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/headless/script.h"
#include "host/terminal/terminal_keys.h"

namespace {

// The script's key names and the terminal's typed characters come from the one table, so each
// character gives the same key word in both; and the table names each scan code once.
TEST(UsKeyboard, ScriptAndTerminalTypeEveryCharacterAlike) {
  std::set<uint8_t> scans;
  for (const host::UsKey& key : host::UsKeys()) {
    EXPECT_TRUE(scans.insert(key.scan).second) << int{key.scan};
    for (char c : {key.plain, key.shifted}) {
      SCOPED_TRACE(std::string(1, c));
      uint16_t from_script = 0;
      EXPECT_TRUE(host::KeyForCharacter(c, from_script));
      EXPECT_EQ(from_script, (uint16_t{key.scan} << 8) | static_cast<uint8_t>(c));
      EXPECT_EQ(host::BiosKeyForAscii(static_cast<uint8_t>(c)), from_script);
    }
  }
  EXPECT_EQ(scans.size(), 48u);
  EXPECT_FALSE(host::UsKeyWord('\x80'));
}

}  // namespace
