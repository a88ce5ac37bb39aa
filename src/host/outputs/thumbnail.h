#pragma once
// --thumbnail SIZE INPUT OUTPUT.png: a small picture of a file as the viewer shows it, for a
// file manager (the thumbnailer's Exec line, data/retroview.thumbnailer). The viewer runs on
// the headless host with the virtual clock, as an export does, and the run ends as soon as the
// picture is there: a picture once the program has drawn it and gone idle, an animation at the
// first retrace whose picture shows anything but black (searched for a while of machine time;
// one that shows nothing by then gives what it showed). The picture is made 4:3, as a monitor
// showed it, and shrunk to fit SIZE x SIZE by averaging (never enlarged past its 4:3 size).
// A file the viewer refuses writes nothing: the reason and status 2.
#include "host/cli/options.h"
#include "platform/render/image.h"

namespace host {

// The thumbnail of a picture: width x height of its 4:3 size shrunk to fit size x size.
platform::RgbImage ThumbnailOf(const platform::IndexedImage& picture, int size);

int RunThumbnail(const Options& options);

}  // namespace host
