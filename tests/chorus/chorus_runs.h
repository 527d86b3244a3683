// Runs of frames through the built chorus library, with pin changes sent as
// events and the blocks handed over whole or split at the events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/chorus/support/chorus_rig.h"

namespace oxtest {

// A pin change at a sample of the run.
struct Change {
  uint32_t at;
  int32_t pin;
  int32_t value;
};

// Marks both inputs as streaming at clock `at`, so that pin changes find the
// inputs live and the chorus keeps running.
inline void StreamInputs(ChorusRig& rig, uint32_t at) {
  rig.instance.PinEvent(at, kInL, ox1::PS_STREAMING);
  rig.instance.PinEvent(at, kInR, ox1::PS_STREAMING);
}

// How a run's blocks reach the library: whole, so that the library splits
// them at the events' times, or as host calls that end wherever an event is
// due, so that every event is due at the start of a call.
enum class Calls { kWholeBlocks, kSplitAtEvents };

// The end of the call that starts at `start` in a run of `length` samples in
// blocks of `block`: the block's end, or the first event time after `start`
// within the block.
inline size_t CallEnd(size_t start, size_t length, size_t block, const std::vector<Change>& changes,
                      Calls calls) {
  size_t end = std::min(length, (start / block + 1) * block);
  if (calls == Calls::kSplitAtEvents) {
    for (const Change& change : changes) {
      if (change.at > start && change.at < end) end = change.at;
    }
  }
  return end;
}

// Runs `frames` through the library in blocks of `block` samples with the
// changes sent as events (the run starts at clock 0).
inline std::vector<StereoOut> RunLibrary(ChorusRig& rig, const std::vector<ChorusFrame>& frames,
                                         int32_t block, const std::vector<Change>& changes,
                                         Calls calls = Calls::kWholeBlocks) {
  StreamInputs(rig, 0);
  for (const Change& change : changes) rig.Change(change.at, change.pin, change.value);
  std::vector<StereoOut> out;
  for (size_t start = 0; start < frames.size();) {
    const size_t end = CallEnd(start, frames.size(), block, changes, calls);
    const auto count = static_cast<int32_t>(end - start);
    rig.Write(&frames[start], count);
    rig.instance.ProcessBlock(0, count);
    for (int32_t i = 0; i < count; ++i) out.push_back(rig.Out(i));
    start = end;
  }
  return out;
}

// Both runs sample for sample, bit for bit; the first five differences are
// reported.
inline void ExpectSameOutputs(const std::vector<StereoOut>& actual, const std::vector<StereoOut>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  int reported = 0;
  for (size_t i = 0; i < actual.size() && reported < 5; ++i) {
    const bool same = std::memcmp(&actual[i], &expected[i], sizeof actual[i]) == 0;
    if (!same) ++reported;
    EXPECT_TRUE(same) << "sample " << i << ": actual " << actual[i].left << ", " << actual[i].right
                      << "; expected " << expected[i].left << ", " << expected[i].right;
  }
}

// Slowly moving controls over their whole ranges and a little beyond.
inline std::vector<ChorusFrame> SweptFrames(int32_t count) {
  std::vector<ChorusFrame> frames = NoiseFrames(count, 7);
  for (int32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(count);
    ChorusFrame& f = frames[i];
    f.pre_delay1 = 2.0f * t - 0.3f;
    f.pre_delay2 = 1.5f - t;
    f.max_delay1 = 0.2f + 3.0f * t;
    f.max_delay2 = std::sin(13.0f * t);
    f.voice_mix = t;
    f.spread = std::cos(7.0f * t);
    f.wet = 1.0f - 0.5f * t;
    f.dry = 0.25f + t;
    f.rate1 = 0.5f * std::sin(3.0f * t);
    f.rate2 = -0.2f + 0.6f * t;
    f.rate3 = 0.3f * std::cos(5.0f * t);
  }
  return frames;
}

}  // namespace oxtest
