// How the LV2 host tests compare a host's render with oxhost's.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/support/tool_run.h"

namespace oxtest {

// The first frames of `actual` must be `expected`'s, bit for bit, and
// `actual` no more than `spare` frames longer (hosts that write whole
// buffers).
inline void ExpectSameSamples(const Audio& actual, const Audio& expected, std::size_t spare = 0) {
  ASSERT_EQ(actual.channels, expected.channels);
  ASSERT_EQ(actual.rate, expected.rate);
  ASSERT_GE(actual.size(), expected.size());
  ASSERT_LE(actual.size(), expected.size() + spare);
  for (std::size_t i = 0; i < expected.frames.size(); ++i) {
    ASSERT_EQ(actual.frames[i], expected.frames[i]) << "frame " << i / actual.channels;
  }
}

}  // namespace oxtest
