/*
 * Gathers timed runs of 8-bit samples and lays them on one track of a single rate, which the first
 * usable run after Begin sets. Add fixes each run's place as it arrives, Cut shortens what is
 * already stored, and Render builds the samples up to a given time without changing the runs, so
 * it can be called again with another end.
 */
#include "host/sound_track.h"

#include <algorithm>

namespace host {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

void SoundTrack::Begin(int64_t start_ns) {
  start_ns_ = start_ns;
  rate_hz_ = 0;
  period_ns_ = 0;
  runs_.clear();
}

void SoundTrack::Add(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
  if (samples.empty() || period_ns <= 0) return;
  if (rate_hz_ == 0) {
    // Rounded to the nearest hertz: a period of 90,000 ns gives 11,111. This must come before the
    // run is made, as IndexAt returns 0 while there is no rate.
    rate_hz_ = static_cast<uint32_t>((kNsPerSecond + period_ns / 2) / period_ns);
    period_ns_ = period_ns;
  }
  Run run{start_ns, period_ns, {samples.begin(), samples.end()}, IndexAt(start_ns)};
  // A transfer that carries on exactly where the last one ended goes on right after its
  // samples: the track's rate is the nearest whole hertz, and placing each transfer by its
  // time alone could shift it by a sample against the one before.
  if (!runs_.empty()) {
    const Run& last = runs_.back();
    const int64_t last_end = last.start_ns + last.period_ns * static_cast<int64_t>(last.samples.size());
    if (last.period_ns == period_ns && last_end == start_ns) {
      // At 90,000 ns, a run of 60,000 samples from the start ends at 59,999.4 by time, which would
      // overwrite its last sample; counting gives 60,000.
      run.index = last.index + static_cast<int64_t>(last.samples.size());
    }
  }
  runs_.push_back(std::move(run));
}

void SoundTrack::Cut(int64_t at_ns) {
  for (Run& run : runs_) {
    if (at_ns <= run.start_ns) {
      run.samples.clear();
      continue;
    }
    // Rounded up, so a sample already begun is kept whole: with a period of 100 ns, a cut 250 ns
    // in keeps 3 samples.
    const int64_t kept = (at_ns - run.start_ns + run.period_ns - 1) / run.period_ns;
    if (kept < static_cast<int64_t>(run.samples.size())) run.samples.resize(static_cast<size_t>(kept));
  }
  std::erase_if(runs_, [](const Run& run) { return run.samples.empty(); });
}

int64_t SoundTrack::EndNs() const {
  int64_t end = start_ns_;
  for (const Run& run : runs_) end = std::max(end, run.start_ns + run.period_ns * static_cast<int64_t>(run.samples.size()));
  return end;
}

int64_t SoundTrack::IndexAt(int64_t ns) const {
  if (rate_hz_ == 0) return 0;
  // Nearest sample; the product stays far inside 64 bits for days of machine time.
  const int64_t offset = ns - start_ns_;
  const int64_t scaled = offset * int64_t{rate_hz_};
  // Integer division truncates towards zero, so a time before the start is negated first to round
  // to nearest as well.
  return scaled >= 0 ? (scaled + kNsPerSecond / 2) / kNsPerSecond : -((-scaled + kNsPerSecond / 2) / kNsPerSecond);
}

std::vector<uint8_t> SoundTrack::Render(int64_t end_ns) const {
  // With no run added, or an end at or before the start, the result is empty.
  std::vector<uint8_t> out(static_cast<size_t>(std::max<int64_t>(0, IndexAt(end_ns))), kSilentSample);
  for (const Run& run : runs_) {
    if (run.period_ns != period_ns_) {
      PlaceHeld(run, out);
      continue;
    }
    for (size_t i = 0; i < run.samples.size(); ++i) {
      const int64_t at = run.index + static_cast<int64_t>(i);
      if (at >= 0 && at < static_cast<int64_t>(out.size())) out[static_cast<size_t>(at)] = run.samples[i];
    }
  }
  return out;
}

void SoundTrack::PlaceHeld(const Run& run, std::vector<uint8_t>& out) const {
  const int64_t run_end = run.start_ns + run.period_ns * static_cast<int64_t>(run.samples.size());
  const int64_t first = std::max<int64_t>(0, IndexAt(run.start_ns));
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(out.size()), IndexAt(run_end));
  for (int64_t k = first; k < last; ++k) {
    const int64_t at_ns = start_ns_ + k * kNsPerSecond / rate_hz_;
    // The sample sounding at that moment is repeated or skipped to fit: at 10,000 Hz, a run with a
    // 200,000 ns period fills two places with each sample.
    const int64_t sample = (at_ns - run.start_ns) / run.period_ns;
    if (sample >= 0 && sample < static_cast<int64_t>(run.samples.size())) {
      out[static_cast<size_t>(k)] = run.samples[static_cast<size_t>(sample)];
    }
  }
}

}  // namespace host
