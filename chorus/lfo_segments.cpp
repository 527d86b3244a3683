/*
 * Builds once, on the first call, the wavetable's scaled entries followed by their steps, and
 * hands out a pointer to that array.
 */
#include "chorus/lfo_segments.h"

#include <array>

#include "chorus/lfo.h"
#include "chorus/wavetable.h"

namespace chorus {

namespace {

using Segments = std::array<int32_t, kLfoSteps + kWavetableEntries>;

Segments BuildSegments() {
  const int32_t* table = ChorusWavetable();
  Segments segments{};
  for (int32_t base = 0; base < kWavetableEntries; base += kTableSize) {
    const int32_t* wave = table + base;
    for (int32_t k = 0; k < kTableSize; ++k) {
      const int32_t step = wave[(k + 1) & kWaveIndexMask] - wave[k];
      // For example, entry 5 followed by 3 gives step −2 and 5 × 16384 + 16383 = 98303.
      segments[base + k] = wave[k] * (kFractionMask + 1) + (step < 0 ? kFractionMask : 0);
      segments[kLfoSteps + base + k] = step;
    }
  }
  return segments;
}

}  // namespace

const int32_t* LfoSegments() {
  static const Segments segments = BuildSegments();
  return segments.data();
}

}  // namespace chorus
