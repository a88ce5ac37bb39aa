#pragma once
// The text and state dumps of the headless host: what the display shows, as files a test can
// compare.
#include <string>

#include "platform/host_view.h"

namespace host {

// A text mode: 25 lines of 80 characters (code page 437 as UTF-8), then 25 lines of 160 hex
// digits, the attribute of each cell. A graphics mode: the one line "mode XXh".
std::string TextDump(platform::HostView machine);

// A byte as the dumps write it: two upper-case hex digits (the attributes).
std::string Hex2(unsigned value);
// A mode number as the BIOS and VBE documents write it: two hex digits, three for VESA modes.
std::string ModeHex(unsigned mode);

// One JSON object: mode, display, dac, palette, cga_palette, cga_background, cursor, memory_sha256.
std::string StateJson(platform::HostView machine);

// Writes text to a host file (made or replaced, never through a link in its place). False with
// a reason in *error.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace host
