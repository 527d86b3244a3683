// The drift module's output for a host that calls it once per block of equal
// length with depth 1.0 after Active was switched ON at clock 0, with the
// default rate ("4" s) and update rate 4, drawing from a freshly loaded
// library's sequence.
#pragma once

#include <cstdint>

#include "tests/drift/drift_reference.h"

namespace oxtest {

class DriftModel {
 public:
  DriftModel(double sample_rate, uint32_t block_size)
      : course_(random_, SamplesPerTarget(sample_rate, block_size), static_cast<int32_t>(block_size), 4) {}

  // One drifting process call of `count` samples; returns whether it wrote
  // the output, and the value it wrote.
  bool Call(int32_t count, float& written) {
    course_.Call(count, 1.0f);
    if (course_.writes) written = course_.held;
    return course_.writes;
  }

 private:
  // Four seconds between targets, and never less than one block.
  static uint32_t SamplesPerTarget(double sample_rate, uint32_t block_size) {
    const uint32_t samples = static_cast<uint32_t>(sample_rate * 4.0);
    return samples < block_size ? block_size : samples;
  }

  drifttest::DriftRandomReference random_;
  drifttest::DriftCourse course_;
};

}  // namespace oxtest
