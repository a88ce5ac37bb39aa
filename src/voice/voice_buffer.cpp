#include "voice/voice_buffer.h"

// Placeholder until the voice buffer is written.
namespace voice {

VoiceBuffer* VoiceBuffer::New(std::string_view) { return nullptr; }
void VoiceBuffer::Init(std::string_view) {}
bool VoiceBuffer::LoadFile(std::string_view) { return false; }
bool VoiceBuffer::LoadFrom(platform::FileVar&, int32_t) { return false; }
void VoiceBuffer::Release() {}
void VoiceBuffer::Play() {}
void VoiceBuffer::Done(bool) {}
bool VoiceBuffer::FileExists(std::string_view) { return false; }

}  // namespace voice
