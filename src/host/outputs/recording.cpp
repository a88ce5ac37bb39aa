/*
 * Chooses the recording by the path's name alone; the tap, export_pass and area reach only a GIF
 * and have no effect on a directory of PNGs.
 */
#include "host/outputs/recording.h"

#include "host/outputs/gif_recording.h"
#include "host/outputs/png_recording.h"

namespace host {

std::unique_ptr<Recording> StartRecording(FrameTap& tap, platform::HostView machine, const std::string& path,
                                          bool export_pass, const GifArea& area, std::string* error) {
  if (IsGifName(path)) return GifRecording::Start(tap, machine, path, export_pass, area, error);
  return PngRecording::Start(machine, path, error);
}

}  // namespace host
