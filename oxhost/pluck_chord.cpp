#include "oxhost/pluck_chord.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace orvex::oxhost {

namespace {

constexpr double kStringHz[] = {82.41, 123.47, 164.81, 196.00, 246.94, 329.63};
constexpr double kStrumSpacingSeconds = 0.035;
constexpr float kDecay = 0.996f;
// A string this quiet has died away: its values are taken as 0, which keeps
// subnormal numbers (slow on most processors) out of the loop and lets a
// silent string be skipped.
constexpr float kSilence = 1e-30f;

}  // namespace

PluckChord::PluckChord(int64_t frames, double sample_rate) {
  uint32_t noise = 12345u;
  for (int64_t strum_start : {int64_t{0}, frames / 2}) {
    for (std::size_t s = 0; s < std::size(kStringHz); ++s) {
      String string;
      string.start =
          strum_start + static_cast<int64_t>(std::lround(static_cast<double>(s) * kStrumSpacingSeconds * sample_rate));
      auto period = static_cast<std::size_t>(std::lround(sample_rate / kStringHz[s]));
      if (period < 2 || string.start >= frames) continue;
      string.line.resize(period);
      for (float& sample : string.line) {
        noise = noise * 1664525u + 1013904223u;
        sample = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
      }
      strings_.push_back(std::move(string));
    }
  }
}

// A plucked string: a delay line of one period filled with noise, averaged
// and slightly damped on every pass. The strings are added in a fixed order.
void PluckChord::Render(float* out, int32_t count) {
  std::fill(out, out + count, 0.0f);
  for (String& string : strings_) {
    const std::size_t period = string.line.size();
    if (string.quiet >= period) continue;
    const int64_t first = std::max<int64_t>(string.start - sample_, 0);
    for (int64_t n = first; n < count; ++n) {
      const std::size_t next = string.position + 1 == period ? 0 : string.position + 1;
      const float sample = string.line[string.position];
      float damped = kDecay * 0.5f * (string.line[string.position] + string.line[next]);
      if (std::fabs(damped) < kSilence) damped = 0.0f;
      string.line[string.position] = damped;
      string.quiet = sample == 0.0f ? string.quiet + 1 : 0;
      out[n] += sample;
      string.position = next;
      if (string.quiet >= period) break;
    }
  }
  sample_ += count;
}

}  // namespace orvex::oxhost
