#include "platform/devices/video_adapter.h"

// Placeholder until the adapter is written.
namespace platform {

VideoAdapter::VideoAdapter(Machine& machine) : machine_(machine), class_(machine.Config().display) {}
bool VideoAdapter::SupportsMode(uint8_t) const { return true; }
void VideoAdapter::SetMode(uint8_t mode, bool) { mode_ = mode; }
void VideoAdapter::Write(uint16_t, uint16_t, const uint8_t*, uint32_t) {}
void VideoAdapter::Fill(uint16_t, uint16_t, uint8_t, uint32_t) {}
uint8_t VideoAdapter::CgaPalette() const { return 0; }
uint8_t VideoAdapter::CgaBackground() const { return 0; }
bool VideoAdapter::InRetrace(int64_t) const { return false; }
int64_t VideoAdapter::NextRetraceStartNs(int64_t now) const { return now; }
void VideoAdapter::Render(RgbImage& out) const { out.Resize(720, 400); }
uint64_t VideoAdapter::VisibleFingerprint() const { return 0; }
std::string VideoAdapter::MemorySha256() const { return {}; }

}  // namespace platform
