#pragma once

#include <cstddef>
#include <cstdint>

namespace orvex::oxhost {

// Float samples (1.0 is full scale) as the integers of a `bits`-wide file,
// converted here rather than by libsndfile so that the dither is added
// exactly once, before the only rounding:
// - with `dither`, triangular noise of ±1 step (the sum of two uniform
//   numbers of ±1/2 step) is added first. Its random numbers come from a
//   generator seeded the same way every time, so a render writes the same
//   bytes each time it runs;
// - clipped to the format's range (an infinite sample to full scale) and
//   rounded to the nearest step; a NaN becomes 0, undithered;
// - left-aligned in 32 bits, as libsndfile's int functions take samples of
//   any width, so that libsndfile only drops the empty low bits.
class SampleQuantizer {
 public:
  SampleQuantizer() = default;
  SampleQuantizer(int bits, bool dither);

  void Convert(const float* in, int32_t* out, std::size_t count);

 private:
  template <bool kDither>
  void ConvertWith(const float* in, int32_t* out, std::size_t count);

  // A number of the triangular distribution between -1 and 1.
  double Triangular() {
    // xorshift64*: 64 good bits per step, two uniform numbers of 32.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const uint64_t bits = state_ * 0x2545F4914F6CDD1DULL;
    constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;
    return (static_cast<double>(bits >> 32) + static_cast<double>(bits & 0xFFFFFFFFu)) * kTwoToMinus32 - 1.0;
  }

  double scale_ = 0.0;
  double lowest_ = 0.0;
  double highest_ = 0.0;
  int shift_ = 0;
  bool dither_ = false;
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace orvex::oxhost
