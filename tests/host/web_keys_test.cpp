/*
 * Checks how a browser page's key name and modifiers become a 16-bit BIOS key word, by a table of
 * cases, and that the two screenshot keys are recognised but give no key word. A key without a
 * code yields nullopt.
 */
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

struct Case {
  const char* key;
  PageModifiers mods;
  std::optional<uint16_t> code;
};

TEST(WebKeys, PageKeysAreTheBiosKeysOfTheOtherHosts) {
  const PageModifiers none;
  // The three values are shift, ctrl and alt, in that order.
  const PageModifiers shift{true, false, false};
  const PageModifiers ctrl{false, true, false};
  const PageModifiers alt{false, false, true};
  // The high byte is the scan code, the low byte the character: "a" is 0x1E with 0x61. Ctrl turns
  // that low byte into 0x01, while Alt leaves it 0, as in 0x2D00 for "x".
  const Case cases[] = {
      {"ArrowUp", none, 0x4800},     {"ArrowDown", none, 0x5000}, {"PageUp", none, 0x4900},
      {"End", shift, 0x4F00},        {"Enter", none, 0x1C0D},     {"Escape", none, 0x011B},
      {"Backspace", none, 0x0E08},   {"F1", none, 0x3B00},        {"F10", none, 0x4400},
      {"Tab", none, 0x0F09},         {"Tab", shift, 0x0F00},      {"a", none, 0x1E61},
      {"A", shift, 0x1E41},          {" ", none, 0x3920},         {"7", none, 0x0837},
      {"a", ctrl, 0x1E01},           {"x", alt, 0x2D00},          {"1", alt, 0x7800},
      // Keys the program's keyboard has no code for, and characters beyond ASCII.
      {"F11", none, std::nullopt},   {"Shift", none, std::nullopt}, {"\xc3\xa9", none, std::nullopt},
      {"Unidentified", none, std::nullopt}, {"", none, std::nullopt}, {"1", ctrl, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BiosKeyForPageKey(c.key, c.mods), c.code)
        << "key '" << c.key << "' shift " << c.mods.shift << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt;
  }
}

TEST(WebKeys, F12AndPrintScreenSaveThePictureAndReachNoProgram) {
  for (const char* key : {"F12", "PrintScreen"}) {
    EXPECT_TRUE(PageKeyIsScreenshot(key)) << key;
    EXPECT_EQ(BiosKeyForPageKey(key, {}), std::nullopt) << key;
  }
  EXPECT_FALSE(PageKeyIsScreenshot("F11"));
}

}  // namespace
}  // namespace host
