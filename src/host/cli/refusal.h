#pragma once
// Why the viewer showed nothing of a file, or stopped inside one, in the words a person would
// use. The program's own answers are a beep, a short alert or a run-time error report; the host
// adds one line on its standard error that names the file and the cause, which it finds by
// reading the file itself (its header, its frames, its size).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_view.h"

namespace host {

// Why the player passes over an animation without a word, from its header: "the file is
// empty", "the file ends at byte 100, inside its 128-byte header", "not an FLI animation: the
// header's magic number is 0x5A5A". "" for a header the player takes (an FLI's, or an FLC's,
// which the FLC player takes).
std::string AnimationRefusal(const std::string& path);

// Where an animation's frames run out: "the file ends at byte 2000, inside frame 3". "" when
// every frame its header counts is there whole.
std::string AnimationShortfall(const std::string& path);

// Why the file an export was started on showed nothing, from the screen the viewer left (its
// alert, or the list after a beep) and from the file.
std::string ViewRefusal(platform::HostView machine, const std::string& path);

// The line that follows a run-time error report: the error, the file the program had open when
// it stopped, and what went wrong in it. open_files are host paths; the program reads one file
// at a time, and the last one is taken.
std::string HaltLine(int code, const std::vector<std::string>& open_files);

}  // namespace host
