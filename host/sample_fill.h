// Fills a stretch of a sample buffer with one value, four samples per store:
// the host writes every sample of a constant input that changes within a
// block, once per block, on the audio thread.
#pragma once

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#include <emmintrin.h>
#endif

namespace orvex {

inline void FillSamples(float* first, float* last, float value) {
#if defined(__aarch64__)
  const float32x4_t four = vdupq_n_f32(value);
  for (; last - first >= 4; first += 4) vst1q_f32(first, four);
#else
  const __m128 four = _mm_set1_ps(value);
  for (; last - first >= 4; first += 4) _mm_storeu_ps(first, four);
#endif
  for (; first < last; ++first) *first = value;
}

}  // namespace orvex
