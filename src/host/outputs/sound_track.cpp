#include "host/outputs/sound_track.h"

#include <algorithm>
#include <limits>

namespace host {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
// The most samples a run takes from transfers that follow on: the card's largest transfer.
constexpr size_t kRunSamples = 0x10000;

// Times and sample indexes are worked out in 128 bits and brought back within 64: no time a
// host hands in, however far off, makes one wrap.
int64_t Clamped(__int128 value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  return value > kMax ? kMax : value < kMin ? kMin : static_cast<int64_t>(value);
}

// a / b to the nearest, halves away from zero; b > 0.
__int128 DivideNearest(__int128 a, __int128 b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

}  // namespace

void SoundTrack::Begin(int64_t start_ns) {
  start_ns_ = start_ns;
  rate_hz_ = 0;
  period_ns_ = 0;
  runs_.clear();
}

void SoundTrack::Add(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
  // A period longer than a second would be a rate below 1 Hz, which a WAV cannot give.
  if (samples.empty() || period_ns <= 0 || period_ns > kNsPerSecond) return;
  if (rate_hz_ == 0) {
    rate_hz_ = static_cast<uint32_t>((kNsPerSecond + period_ns / 2) / period_ns);
    period_ns_ = period_ns;
  }
  Run run{start_ns, period_ns, {}, IndexAt(start_ns)};
  // A transfer that carries on exactly where the last one ended goes on right after its
  // samples: the track's rate is the nearest whole hertz, and placing each transfer by its
  // time alone could shift it by a sample against the one before. While the last run is short
  // it joins it, so that a sound played a few samples a transfer (a short block repeated) is
  // held at about a byte a sample, not at a run's bookkeeping for each transfer; runs stop
  // growing at kRunSamples, so that a long sound is never held twice over as a vector grows.
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (last.period_ns == period_ns && EndOf(last) == start_ns) {
      const size_t size = last.samples.size();
      if (size + samples.size() <= kRunSamples) {
        if (size + samples.size() > last.samples.capacity()) {
          last.samples.reserve(std::min(kRunSamples, std::max(2 * last.samples.capacity(), size + samples.size())));
        }
        last.samples.insert(last.samples.end(), samples.begin(), samples.end());
        return;
      }
      run.index = last.index + static_cast<int64_t>(size);
    }
  }
  run.samples.assign(samples.begin(), samples.end());
  runs_.push_back(std::move(run));
}

void SoundTrack::Cut(int64_t at_ns) {
  for (Run& run : runs_) {
    if (at_ns <= run.start_ns) {
      run.samples.clear();
      continue;
    }
    const __int128 kept = (__int128{at_ns} - run.start_ns + run.period_ns - 1) / run.period_ns;
    if (kept < static_cast<__int128>(run.samples.size())) run.samples.resize(static_cast<size_t>(kept));
  }
  std::erase_if(runs_, [](const Run& run) { return run.samples.empty(); });
}

size_t SoundTrack::HeldBytes() const {
  size_t bytes = runs_.capacity() * sizeof(Run);
  for (const Run& run : runs_) bytes += run.samples.capacity();
  return bytes;
}

int64_t SoundTrack::EndOf(const Run& run) {
  return Clamped(__int128{run.start_ns} + __int128{run.period_ns} * static_cast<__int128>(run.samples.size()));
}

int64_t SoundTrack::EndNs() const {
  int64_t end = start_ns_;
  for (const Run& run : runs_) end = std::max(end, EndOf(run));
  return end;
}

int64_t SoundTrack::IndexAt(int64_t ns) const {
  if (rate_hz_ == 0) return 0;
  return Clamped(DivideNearest((__int128{ns} - start_ns_) * rate_hz_, kNsPerSecond));
}

uint64_t SoundTrack::SampleCount(int64_t end_ns) const {
  return static_cast<uint64_t>(std::max<int64_t>(0, IndexAt(end_ns)));
}

std::vector<uint8_t> SoundTrack::Render(int64_t end_ns) const {
  std::vector<uint8_t> out(static_cast<size_t>(SampleCount(end_ns)));
  RenderInto(end_ns, 0, out);
  return out;
}

void SoundTrack::RenderInto(int64_t end_ns, uint64_t first, std::span<uint8_t> out) const {
  const uint64_t count = SampleCount(end_ns);
  out = out.first(static_cast<size_t>(first >= count ? 0 : std::min<uint64_t>(out.size(), count - first)));
  std::fill(out.begin(), out.end(), kSilentSample);
  if (out.empty()) return;
  // Every index below is at most the track's count, which an int64_t holds.
  const auto from = static_cast<int64_t>(first);
  const int64_t to = from + static_cast<int64_t>(out.size());
  for (const Run& run : runs_) {
    if (run.period_ns != period_ns_) {
      PlaceHeld(run, from, out);
      continue;
    }
    const int64_t length = static_cast<int64_t>(run.samples.size());
    const int64_t begin = std::clamp<int64_t>(from - run.index, 0, length);
    const int64_t end = std::clamp<int64_t>(to - run.index, 0, length);
    for (int64_t i = begin; i < end; ++i) {
      out[static_cast<size_t>(run.index + i - from)] = run.samples[static_cast<size_t>(i)];
    }
  }
}

void SoundTrack::PlaceHeld(const Run& run, int64_t first, std::span<uint8_t> out) const {
  // The run's ends are rounded to the nearest of the track's samples, and a sample taken
  // before that can still lie inside the run: one more each side, each placed by its time, so
  // that runs which follow on leave no silent sample between them.
  const int64_t last = first + static_cast<int64_t>(out.size());
  const int64_t from = IndexAt(run.start_ns);
  const int64_t to = IndexAt(EndOf(run));
  const int64_t begin = from > first ? from - 1 : first;
  const int64_t end = to < last ? to + 1 : last;
  for (int64_t k = begin; k < end; ++k) {
    const __int128 at_ns = start_ns_ + __int128{k} * kNsPerSecond / rate_hz_;
    if (at_ns < run.start_ns) continue;
    const __int128 sample = (at_ns - run.start_ns) / run.period_ns;
    if (sample < static_cast<int64_t>(run.samples.size())) {
      out[static_cast<size_t>(k - first)] = run.samples[static_cast<size_t>(sample)];
    }
  }
}

}  // namespace host
