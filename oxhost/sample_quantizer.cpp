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
  for (std::size_t i = 0; i < count; ++i) {
    const double sample = in[i];
    double step = 0.0;
    if (!std::isnan(sample)) {
      const double dithered = sample * scale_ + (dither_ ? Triangular() : 0.0);
      step = std::clamp(std::floor(dithered + 0.5), lowest_, highest_);
    }
    out[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(step)) << shift_);
  }
}

}  // namespace orvex::oxhost
