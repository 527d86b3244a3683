// Fills a stretch of a sample buffer with one value, four samples per store:
// the host writes every sample of a constant input that changes within a
// block, once per block, on the audio thread.
#pragma once

#include <emmintrin.h>

namespace orvex {

inline void FillSamples(float* first, float* last, float value) {
  const __m128 four = _mm_set1_ps(value);
  for (; last - first >= 4; first += 4) _mm_storeu_ps(first, four);
  for (; first < last; ++first) *first = value;
}

}  // namespace orvex
