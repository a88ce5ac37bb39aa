// GIF export of full-motion pictures: where the time goes. The pictures' LZW coding by giflib
// (EGifPutLine, which looks every string up in a hash table) against the writer's own coder,
// which makes the same bytes, and the whole animation as --export builds it.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/outputs/gif_writer.h"
#include "platform/render/image.h"

namespace {

// Moving bars over bands that change colour every frame, as bench/gif_vs_ffmpeg.sh makes
// them: every dot changes from one picture to the next.
platform::IndexedImage Bars(int frame) {
  platform::IndexedImage p;
  p.Resize(320, 200);
  p.colours = 256;
  for (int i = 0; i < 256; ++i) {
    p.palette[i] = {platform::Widen6(static_cast<uint8_t>(i * 5 % 64)),
                    platform::Widen6(static_cast<uint8_t>(i * 3 % 64)),
                    platform::Widen6(static_cast<uint8_t>(63 - i % 64))};
  }
  for (int y = 0; y < 200; ++y) {
    const auto band = static_cast<uint8_t>((y / 4 + frame) % 192);
    const auto bar = static_cast<uint8_t>(192 + (frame * 3 + y / 25) % 64);
    const int left = (frame * 4 + y) % 280;
    for (int x = 0; x < 320; ++x) p.index[static_cast<size_t>(y) * 320 + x] = (x >= left && x < left + 40) ? bar : band;
  }
  return p;
}

int Append(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + length);
  return length;
}

void BM_GiflibCodesPicture(benchmark::State& state) {
  platform::IndexedImage picture = Bars(7);
  ColorMapObject* table = GifMakeMapObject(256, nullptr);
  std::vector<uint8_t> file;
  for (auto _ : state) {
    file.clear();
    int code = 0;
    GifFileType* gif = EGifOpen(&file, Append, &code);
    EGifPutScreenDesc(gif, 320, 200, 8, 0, table);
    EGifPutImageDesc(gif, 0, 0, 320, 200, false, nullptr);
    EGifPutLine(gif, picture.index.data(), 64000);
    EGifCloseFile(gif, &code);
    benchmark::DoNotOptimize(file.data());
  }
  GifFreeMapObject(table);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GiflibCodesPicture);

void BM_GifLzwCodesPicture(benchmark::State& state) {
  const platform::IndexedImage picture = Bars(7);
  host::GifLzw lzw;
  std::vector<uint8_t> blocks;
  for (auto _ : state) {
    lzw.Encode(picture.index, 8, &blocks);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GifLzwCodesPicture);

// 200 pictures a retrace apart into one animation: pictures per second.
void BM_GifAnimationFullMotion(benchmark::State& state) {
  std::vector<platform::IndexedImage> pictures;
  for (int f = 0; f < 200; ++f) pictures.push_back(Bars(f));
  size_t bytes_made = 0;
  for (auto _ : state) {
    host::GifAnimation gif;
    std::string error;
    for (int f = 0; f < 200; ++f) gif.Add(pictures[static_cast<size_t>(f)], f * int64_t{14'268'000}, &error);
    std::vector<uint8_t> bytes;
    gif.Finish(200 * int64_t{14'268'000}, &bytes, &error);
    bytes_made = bytes.size();
  }
  state.counters["pictures_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * 200), benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes_made);
}
BENCHMARK(BM_GifAnimationFullMotion)->Unit(benchmark::kMillisecond);

}  // namespace
