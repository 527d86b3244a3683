// The drift module's generator and drifting process function recomputed from
// their definitions, for the tests that check its numbers bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace drifttest {

// `significand` times 2 to the `exponent`, rounded once to the nearest float
// (ties to even) by integer arithmetic.
inline float RoundedOnce(int64_t significand, int exponent) {
  if (significand == 0) return 0.0f;
  const bool negative = significand < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(significand) : static_cast<uint64_t>(significand);
  int dropped_bits = 0;
  while ((magnitude >> dropped_bits) >= (uint64_t{1} << 24)) ++dropped_bits;
  uint64_t kept = magnitude >> dropped_bits;
  if (dropped_bits > 0) {
    const uint64_t dropped = magnitude & ((uint64_t{1} << dropped_bits) - 1);
    const uint64_t half = uint64_t{1} << (dropped_bits - 1);
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
  }
  const float value = std::ldexp(static_cast<float>(kept), dropped_bits + exponent);
  return negative ? -value : value;
}

// The library's random sequence: state times 196314165 plus 907633515 modulo
// 2^32, read as signed and multiplied by the float with bits 0x2CF5C28F, the
// product rounded to float once. A fresh reference starts where a freshly
// loaded library starts.
class DriftRandomReference {
 public:
  uint32_t state = 164418;

  float Next() {
    state = state * 196314165u + 907633515u;
    const uint32_t bits = 0x2CF5C28Fu;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    int exponent;
    const float fraction = std::frexp(scale, &exponent);
    const int64_t significand = static_cast<int64_t>(std::ldexp(fraction, 24));
    return RoundedOnce(static_cast<int64_t>(static_cast<int32_t>(state)) * significand, exponent - 24);
  }
  void Skip(int draws) {
    for (int i = 0; i < draws; ++i) Next();
  }
};

// The drifting process function, for a run of calls after the rate has been
// set (which primes a draw at the first call). It draws its targets from
// `random`, which it shares with whatever else draws from the same library.
class DriftCourse {
 public:
  DriftCourse(DriftRandomReference& random, uint32_t samples_per_target, int32_t block_size,
              int32_t update_rate)
      : random_(random),
        samples_per_target_(samples_per_target),
        blocks_per_target_(static_cast<int32_t>(samples_per_target / block_size)),
        block_size_(block_size),
        update_rate_(update_rate),
        sample_count_(samples_per_target) {}

  // Whether the last call published, whether it wrote the output, and the
  // value the output holds since the last publication.
  bool publishes = false;
  bool writes = false;
  float held = 0.0f;

  void Call(int32_t count, float depth_at_offset) {
    sample_count_ += count;
    if (sample_count_ >= samples_per_target_) {
      sample_count_ = 0;
      target_ = static_cast<float>(static_cast<double>(random_.Next()) * depth_at_offset);
      step_ = static_cast<float>(std::fabs(static_cast<double>(target_) - current_) / blocks_per_target_);
    }
    if (current_ < target_) {
      current_ = std::fmin(current_ + step_, target_);
    } else {
      current_ = std::fmax(current_ - step_, target_);
    }
    publishes = ++update_count_ >= update_rate_;
    if (publishes) {
      update_count_ = 0;
      held = current_;
      fill_countdown_ = block_size_;
    }
    writes = fill_countdown_ >= 0;
    if (writes) fill_countdown_ -= count;
  }

 private:
  DriftRandomReference& random_;
  uint32_t samples_per_target_;
  int32_t blocks_per_target_;
  int32_t block_size_;
  int32_t update_rate_;
  uint32_t sample_count_;
  float current_ = 0.0f;
  float target_ = 0.0f;
  float step_ = 0.0f;
  int32_t update_count_ = 0;
  int32_t fill_countdown_ = 0;
};

}  // namespace drifttest
