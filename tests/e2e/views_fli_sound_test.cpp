// Sound frames between picture frames: whatever their size and however small the heap, the
// pictures after them come out right, the program survives, and the heap is whole again at
// the end.
#include <gtest/gtest.h>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"

namespace views {
namespace {

constexpr int32_t kBlock = 65528;

std::vector<uint8_t> SoundPayload(size_t size) {
  std::vector<uint8_t> samples(size > 40 ? size - 40 : 0, 0x80);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(0x80 + (i % 32) - 16);
  std::vector<uint8_t> payload = fli_writer::MakeVocImage(samples, 11025);
  payload.resize(size, 0);  // a few bytes are a cut VOC image, and larger ones are padded
  return payload;
}

// Sound frames before frame 2, before the ring frame and as frame 4, so that the pictures
// after each of them depend on the pictures before.
std::vector<uint8_t> AnimationWithSound(size_t sound_size) {
  Animation a;
  a.speed = 1;
  a.Add(FirstFrame(1));
  a.AddSound(SoundPayload(sound_size));
  a.Add({Delta(1, 2)});
  a.AddSound(SoundPayload(sound_size));
  a.Add({Delta(2, 3)});
  a.AddSound(SoundPayload(sound_size / 2));
  a.Add({Delta(3, 1)});
  return a.Bytes();
}

constexpr char kPlayAndLeave[] =
    "until-idle\n"
    "key Enter\n"
    "until-mode 13\n"
    "record @/rec\n"
    "wait 250\n"
    "key Esc\n"
    "until-mode 3\n"
    "record off\n";

TEST(ViewsFliSound, PicturesAfterSoundFramesOfEverySizeAreRight) {
  const size_t sizes[] = {0, 5, 26, kBlock, 3 * kBlock, 4 * kBlock - 1, 4 * kBlock};
  // 128 KiB leave the list its store and a frame its data, but not a frame and a held sound.
  for (const bool sound : {false, true}) {
    for (const uint32_t heap_kb : {128u, 640u}) {
      for (const size_t size : sizes) {
        SCOPED_TRACE("sound of " + std::to_string(size) + " bytes, heap of " + std::to_string(heap_kb) + " KiB" +
                     (sound ? ", sound on" : ""));
        ViewerSession session;
        const auto file = AnimationWithSound(size);
        session.AddFile("SOUND.FLI", file);
        const RunResult run = session.Run(kPlayAndLeave, {.heap_kb = heap_kb, .sound = sound});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.Count("halt"), 0u);
        EXPECT_EQ(run.heap_blocks_after, 0u) << "blocks of the heap left when the program ended";
        // Speed 1 is about 14 ms a frame, 6 frames a pass: 250 ms hold more than two passes.
        // With sound, a sound frame that cannot be loaded has stopped the sound before it, so
        // the player, which waits for the sound, may stop at the end of the first pass.
        ExpectPicturesInPlayOrder(AnimationPictures(session.ReadRecording("rec")), file, 4, sound ? 3 : 7);
      }
    }
  }
}

// A file that ends inside a sound frame: the sound is not loaded, the frame after it is not
// there, and the program ends as for any file that ends too early.
TEST(ViewsFliSound, AFileEndingInsideASoundFrameEndsWithRuntimeError100) {
  for (const size_t size : {size_t{40}, size_t{2 * kBlock + 100}}) {
    SCOPED_TRACE("sound of " + std::to_string(size) + " bytes");
    Animation a;
    a.Add(FirstFrame(1));
    a.Add({Delta(1, 2)});
    a.AddSound(SoundPayload(size));
    a.Add({Delta(2, 1)});
    auto bytes = a.Bytes();
    const auto sound_end = static_cast<ptrdiff_t>(bytes.size()) - 16 - static_cast<ptrdiff_t>(
        fli_writer::EncodeLineDelta(Pattern(2), Pattern(1)).size() + 6);
    bytes.resize(static_cast<size_t>(sound_end - 10));
    ViewerSession session;
    session.AddFile("CUT.FLI", bytes);
    const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nrecord @/rec\nwait 1000\n");
    EXPECT_EQ(run.status, 100) << run.errors;
    EXPECT_NE(run.errors.find("Runtime error 100 at "), std::string::npos) << run.errors;
    ExpectPicturesInPlayOrder(AnimationPictures(session.ReadRecording("rec")), a.Bytes(), 1, 2);
  }
}

}  // namespace
}  // namespace views
