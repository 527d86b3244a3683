#include "oxhost/sample_quantizer.h"

#include <algorithm>
#include <cmath>

namespace orvex::oxhost {

SampleQuantizer::SampleQuantizer(int bits, bool dither)
    : scale_(std::ldexp(1.0, bits - 1)),
      lowest_(-scale_),
      highest_(scale_ - 1.0),
      shift_(32 - bits),
      dither_(dither) {}

void SampleQuantizer::Convert(const float* in, int32_t* out, std::size_t count) {
  if (dither_) {
    ConvertWith<true>(in, out, count);
  } else {
    ConvertWith<false>(in, out, count);
  }
}

// Rounding to the nearest step by adding and taking away 1.5 * 2^52, where
// a double has no fraction left (ties to even, in the default rounding
// mode the tool keeps); the clipping before it keeps every step a 32-bit
// integer.
template <bool kDither>
void SampleQuantizer::ConvertWith(const float* in, int32_t* out, std::size_t count) {
  constexpr double kRounder = 6755399441055744.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double sample = in[i];
    if (std::isnan(sample)) {
      out[i] = 0;
      continue;
    }
    double step = sample * scale_;
    if constexpr (kDither) step += Triangular();
    step = std::min(std::max(step, lowest_), highest_);
    step = (step + kRounder) - kRounder;
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(step)) << shift_);
  }
}

}  // namespace orvex::oxhost
