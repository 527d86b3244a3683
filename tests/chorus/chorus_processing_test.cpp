// The chorus's audio through the built library: the closed formulas and
// published figures for its delay reads; runs against runs of the library
// that must give the same bits (blocks split at events and by the host,
// settings beyond the ranges and their equivalents, stretches of other
// routines and none); and a plain model of the per-sample formulas compared
// bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/chorus/chorus_runs.h"

namespace {

using oxtest::Calls;
using oxtest::Change;
using oxtest::ChorusFrame;
using oxtest::ChorusModel;
using oxtest::ChorusRig;
using oxtest::ExpectSameOutputs;
using oxtest::RunLibrary;
using oxtest::StereoOut;
using oxtest::SweptFrames;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The model over the same calls: one call per block, split at every change.
std::vector<StereoOut> RunModel(ChorusModel& model, const std::vector<ChorusFrame>& frames, int32_t block,
                                const std::vector<Change>& changes) {
  std::vector<StereoOut> out(frames.size());
  bool external = false;
  bool bypass = false;
  for (size_t start = 0; start < frames.size();) {
    const size_t end = CallEnd(start, frames.size(), block, changes, Calls::kSplitAtEvents);
    for (const Change& change : changes) {
      if (change.at != start) continue;
      if (change.pin >= oxtest::kMod1Wave && change.pin <= oxtest::kMod3Wave) {
        model.wave[change.pin - oxtest::kMod1Wave] = change.value;
      }
      if (change.pin == oxtest::kModulationMode) external = change.value == 1;
      if (change.pin == oxtest::kOnOff) bypass = change.value == 1;
    }
    const auto count = static_cast<int>(end - start);
    if (bypass) {
      for (size_t i = start; i < end; ++i) out[i] = {frames[i].in_l, frames[i].in_r};
    } else if (external) {
      model.CallExternal(&frames[start], count, &out[start]);
    } else {
      model.CallChorus(&frames[start], count, &out[start]);
    }
    start = end;
  }
  return out;
}

// A control stream's pin change every `interval` samples up to `end`, with
// `then` appended: the block is split at each change, which changes nothing
// else.
std::vector<Change> ControlChanges(uint32_t interval, uint32_t end, std::vector<Change> then = {}) {
  std::vector<Change> changes;
  for (uint32_t at = interval; at < end; at += interval) changes.push_back({at, oxtest::kWet, 0});
  changes.insert(changes.end(), then.begin(), then.end());
  return changes;
}

// `frames` with the Rates held at `value` throughout.
std::vector<ChorusFrame> SteadyRates(std::vector<ChorusFrame> frames, float value) {
  for (ChorusFrame& f : frames) f.rate1 = f.rate2 = f.rate3 = value;
  return frames;
}

struct RunCase {
  const char* name;
  float sample_rate;
  int32_t block;
  std::vector<ChorusFrame> frames;
  std::vector<Change> changes;
};

RunCase WaveChanges() {
  return {"swept controls and wave changes", 44100.0f, 256, SweptFrames(6000),
          {{1000, oxtest::kMod1Wave, 1}, {2500, oxtest::kMod2Wave, 1}, {2500, oxtest::kMod3Wave, 1},
           {4000, oxtest::kMod1Wave, 0}}};
}

RunCase ModesBackAndForth() {
  return {"modes switched back and forth", 48000.0f, 512, SweptFrames(5000),
          {{700, oxtest::kModulationMode, 1}, {1500, oxtest::kOnOff, 1}, {2100, oxtest::kOnOff, 0},
           {3000, oxtest::kModulationMode, 0}, {3333, oxtest::kMod3Wave, 1}}};
}

// The checks from outside (chorus_voices_test) hold the formulas to a
// tolerance; the plain model holds the rounding of each step too.
TEST(ChorusProcessingTest, MatchesThePlainModel) {
  const RunCase cases[] = {
      {"defaults", 44100.0f, 1024, oxtest::NoiseFrames(4096), {}},
      WaveChanges(),
      {"external source", 48000.0f, 300, SweptFrames(5000), {{0, oxtest::kModulationMode, 1}}},
      ModesBackAndForth(),
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChorusRig rig(c.sample_rate, c.block);
    ChorusModel model(c.sample_rate);
    ExpectSameOutputs(RunLibrary(rig, c.frames, c.block, c.changes), RunModel(model, c.frames, c.block, c.changes));
  }
}

// A block that the library splits at events comes out as the same block
// handed over in host calls that end where the events are due: the work on
// either side of an event is the work of a call of its own, whatever the
// routine, the waves and the rates.
TEST(ChorusProcessingTest, SplittingABlockAtEventsMatchesCallsEndingThere) {
  const RunCase cases[] = {
      {"control changes every 16 samples, steady rates", 44100.0f, 512, oxtest::NoiseFrames(3000),
       ControlChanges(16, 3000)},
      {"control changes every 7 samples, swept rates", 44100.0f, 256, SweptFrames(3000), ControlChanges(7, 3000)},
      {"a stretch of one sample each, external from the middle", 44100.0f, 700, SweptFrames(700),
       ControlChanges(1, 700, {{350, oxtest::kModulationMode, 1}})},
      WaveChanges(),
      ModesBackAndForth(),
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChorusRig split_by_library(c.sample_rate, c.block);
    ChorusRig split_by_host(c.sample_rate, c.block);
    ExpectSameOutputs(RunLibrary(split_by_library, c.frames, c.block, c.changes),
                      RunLibrary(split_by_host, c.frames, c.block, c.changes, Calls::kSplitAtEvents));
  }
}

// With steady Rates, events that change nothing leave the output as it is
// without them, and calls of one sample give what whole blocks give.
TEST(ChorusProcessingTest, WithSteadyRatesSplittingChangesNothing) {
  const struct {
    const char* name;
    std::vector<ChorusFrame> frames;
    std::vector<Change> changes;
    int32_t block;
  } cases[] = {
      {"control changes every 16 samples", oxtest::NoiseFrames(3000), ControlChanges(16, 3000), 512},
      {"control changes every 7 samples, swept controls", SteadyRates(SweptFrames(3000), 0.2f),
       ControlChanges(7, 3000), 256},
      {"calls of one sample, swept controls", SteadyRates(SweptFrames(1500), -0.3f), {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChorusRig split(44100.0f, c.block);
    ChorusRig whole(44100.0f, 1024);
    ExpectSameOutputs(RunLibrary(split, c.frames, c.block, c.changes), RunLibrary(whole, c.frames, 1024, {}));
  }
}

// Right after Open the voices still read the zeroed delay lines: each output
// is Dry × its input.
TEST(ChorusProcessingTest, DefaultsRightAfterOpenGiveDryTimesInput) {
  ChorusRig rig;
  const std::vector<ChorusFrame> frames = oxtest::NoiseFrames(400);
  const std::vector<StereoOut> out = rig.Run(frames);
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(out[i].left, 0.8f * frames[i].in_l) << i;
    ASSERT_EQ(out[i].right, 0.8f * frames[i].in_r) << i;
  }
}

// Frames that read voice 1 alone on Out L (VoiceMix 0, Spread 1, LFO 3 at
// 1.0 through the external source), with Wet 1 and Dry 0.
std::vector<ChorusFrame> VoiceOneFrames(int32_t count) {
  std::vector<ChorusFrame> frames(count);
  for (int32_t i = 0; i < count; ++i) {
    ChorusFrame& f = frames[i];
    f.in_l = static_cast<float>(i + 1);
    f.in_r = -static_cast<float>(i + 1);
    f.max_delay1 = 0.0f;
    f.voice_mix = 0.0f;
    f.spread = 1.0f;
    f.rate1 = 0.0f;
    f.rate3 = 0.5f;
    f.wet = 1.0f;
    f.dry = 0.0f;
  }
  return frames;
}

// At 100 Hz a delay pin value is a delay in samples.
TEST(ChorusProcessingTest, ReadPositionInterpolatesBetweenNeighbours) {
  ChorusRig rig(100.0f, 128);
  std::vector<ChorusFrame> frames = VoiceOneFrames(128);
  for (ChorusFrame& f : frames) f.pre_delay1 = 10.25f;
  const std::vector<StereoOut> out = RunLibrary(rig, frames, 128, {{0, oxtest::kModulationMode, 1}});
  // At sample 100 the read position is 89.75: 0.25 of element 89 (input 90)
  // and 0.75 of element 90 (input 91).
  EXPECT_EQ(out[100].left, 0.25f * 90.0f + 0.75f * 91.0f);
  for (int32_t i = 11; i < 128; ++i) EXPECT_EQ(out[i].left, static_cast<float>(i + 1) - 10.25f) << i;
}

// A delay a hair above the write index wraps to exactly 32768.0, which reads
// element 0 with fraction 0.
TEST(ChorusProcessingTest, WrapToTheLineEndReadsElementZero) {
  ChorusRig rig(100.0f, 64);
  std::vector<ChorusFrame> frames = VoiceOneFrames(64);
  for (int32_t i = 0; i < 64; ++i) frames[i].pre_delay1 = static_cast<float>(i) + 0.0001f;
  const std::vector<StereoOut> out = RunLibrary(rig, frames, 64, {{0, oxtest::kModulationMode, 1}});
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(out[i].left, 1.0f) << i;
}

TEST(ChorusProcessingTest, NegativeDelayActsAsThePositiveOne) {
  std::vector<ChorusFrame> negative = oxtest::NoiseFrames(3000);
  std::vector<ChorusFrame> positive = negative;
  for (ChorusFrame& f : negative) {
    f.pre_delay1 = -1.0f;
    f.max_delay1 = 0.0f;
  }
  for (ChorusFrame& f : positive) {
    f.pre_delay1 = 1.0f;
    f.max_delay1 = 0.0f;
  }
  ChorusRig negative_rig;
  ChorusRig positive_rig;
  ExpectSameOutputs(negative_rig.Run(negative), positive_rig.Run(positive));
}

struct ZeroDelayCase {
  float mix, spread, l3, wet, dry;
};

// With every delay at 0 both voices read the current input:
// Out L = In L × (((1 − mix) × l3 + mix × (1 − l3) + c) × Wet + Dry), and
// Out R likewise with the pan weights swapped.
TEST(ChorusProcessingTest, ZeroDelaysFollowTheClosedFormula) {
  const ZeroDelayCase cases[] = {
      {0.5f, 1.0f, 0.3f, 0.6f, 0.8f}, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.25f, -0.7f, 0.9f, 0.1f},
      {0.2f, 0.5f, 1.6f, -1.0f, 1.0f}, {0.75f, 1.0f, 0.0f, 0.3f, 0.0f},
  };
  for (const ZeroDelayCase& c : cases) {
    ChorusRig rig(44100.0f, 256);
    std::vector<ChorusFrame> frames = oxtest::NoiseFrames(256, 3);
    for (ChorusFrame& f : frames) {
      f.pre_delay1 = f.pre_delay2 = f.max_delay1 = f.max_delay2 = 0.0f;
      f.voice_mix = c.mix;
      f.spread = c.spread;
      f.rate3 = c.l3 / 2.0f;
      f.wet = c.wet;
      f.dry = c.dry;
    }
    const std::vector<StereoOut> out = RunLibrary(rig, frames, 256, {{0, oxtest::kModulationMode, 1}});
    const double m = c.mix, l3 = c.l3, k = 1.0 - c.spread;
    const double gain_l = ((1 - m) * l3 + m * (1 - l3) + k) * c.wet + c.dry;
    const double gain_r = ((1 - m) * (1 - l3) + m * l3 + k) * c.wet + c.dry;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_NEAR(out[i].left, frames[i].in_l * gain_l, 1e-5) << i;
      EXPECT_NEAR(out[i].right, frames[i].in_r * gain_r, 1e-5) << i;
    }
  }
}

// Wet 0 and Dry 1 pass the inputs although the delay lines keep being
// written: turning Wet up later brings in the delayed past, as if it had been
// up all along.
TEST(ChorusProcessingTest, DryOnlyPassesTheInputWhileTheLinesFill) {
  const std::vector<ChorusFrame> wet_all_along = oxtest::NoiseFrames(2048, 5);
  std::vector<ChorusFrame> dry_first = wet_all_along;
  for (size_t i = 0; i < 1024; ++i) {
    dry_first[i].wet = 0.0f;
    dry_first[i].dry = 1.0f;
  }
  ChorusRig dry_first_rig;
  ChorusRig wet_all_along_rig;
  const std::vector<StereoOut> out = RunLibrary(dry_first_rig, dry_first, 1024, {});
  const std::vector<StereoOut> reference = RunLibrary(wet_all_along_rig, wet_all_along, 1024, {});
  for (size_t i = 0; i < 1024; ++i) {
    ASSERT_EQ(out[i].left, dry_first[i].in_l) << i;
    ASSERT_EQ(out[i].right, dry_first[i].in_r) << i;
  }
  ExpectSameOutputs({out.begin() + 1024, out.end()}, {reference.begin() + 1024, reference.end()});
}

TEST(ChorusProcessingTest, BypassIsAnExactCopy) {
  ChorusRig rig(44100.0f, 64);
  std::vector<ChorusFrame> frames = oxtest::NoiseFrames(64);
  frames[3].in_l = -0.0f;
  frames[4].in_l = 1e-40f;
  frames[5].in_r = kInfinity;
  frames[6].in_r = kNaN;
  const std::vector<StereoOut> out = RunLibrary(rig, frames, 64, {{0, oxtest::kOnOff, 1}});
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(std::memcmp(&out[i].left, &frames[i].in_l, sizeof(float)), 0) << i;
    EXPECT_EQ(std::memcmp(&out[i].right, &frames[i].in_r, sizeof(float)), 0) << i;
  }
}

// Frames on which Out L is LFO 3's value: every delay 0, In L 1.0, VoiceMix
// 0, Spread 1, Wet 1, Dry 0.
std::vector<ChorusFrame> PanReadingFrames(int32_t count) {
  std::vector<ChorusFrame> frames = SteadyRates(oxtest::NoiseFrames(count, 19), 0.7f);
  for (ChorusFrame& f : frames) {
    f.in_l = 1.0f;
    f.pre_delay1 = f.pre_delay2 = f.max_delay1 = f.max_delay2 = 0.0f;
    f.voice_mix = 0.0f;
    f.wet = 1.0f;
    f.dry = 0.0f;
  }
  return frames;
}

// A stretch of another routine leaves what the chorus keeps as it was: the
// chorus resumes as if the stretch had never been. The bypass moves neither
// the delay lines, nor the write index, nor the LFOs; the external source
// writes the lines but leaves the LFOs' phases.
TEST(ChorusProcessingTest, OtherRoutinesLeaveTheChorusStateAsItWas) {
  const struct {
    const char* name;
    std::vector<ChorusFrame> frames;
    uint32_t begin, end;
    int32_t pin;
  } cases[] = {
      {"bypass", SteadyRates(SweptFrames(5000), 0.3f), 1500, 2100, oxtest::kOnOff},
      {"external source", PanReadingFrames(5000), 700, 3000, oxtest::kModulationMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t wave_change = 3333;
    const std::vector<Change> changes = {
        {c.begin, c.pin, 1}, {c.end, c.pin, 0}, {wave_change, oxtest::kMod3Wave, 1}};
    const std::vector<Change> changes_without = {{wave_change - (c.end - c.begin), oxtest::kMod3Wave, 1}};
    std::vector<ChorusFrame> without = c.frames;
    without.erase(without.begin() + c.begin, without.begin() + c.end);
    ChorusRig with_stretch_rig(48000.0f, 512);
    ChorusRig without_stretch_rig(48000.0f, 512);
    const std::vector<StereoOut> out = RunLibrary(with_stretch_rig, c.frames, 512, changes);
    const std::vector<StereoOut> reference = RunLibrary(without_stretch_rig, without, 512, changes_without);
    ExpectSameOutputs({out.begin(), out.begin() + c.begin}, {reference.begin(), reference.begin() + c.begin});
    ExpectSameOutputs({out.begin() + c.end, out.end()}, {reference.begin() + c.begin, reference.end()});
  }
}

// A voice's delay is held within the lines: a delay the lines cannot hold
// acts as the longest they can (32767 samples) and a NaN delay as no delay.
struct DelayLimitCase {
  float pre_delay;
  float acts_as;
};

TEST(ChorusProcessingTest, DelaysBeyondTheLinesAreLimited) {
  const DelayLimitCase cases[] = {
      {40000.0f, 32767.0f}, {1e30f, 32767.0f}, {kInfinity, 32767.0f},
      {-kInfinity, 32767.0f}, {kNaN, 0.0f},
  };
  const int32_t samples = 33500;
  for (const DelayLimitCase& c : cases) {
    SCOPED_TRACE(c.pre_delay);
    std::vector<ChorusFrame> limited = oxtest::NoiseFrames(samples, 11);
    std::vector<ChorusFrame> equivalent = limited;
    for (ChorusFrame& f : limited) {
      f.pre_delay1 = c.pre_delay;
      f.max_delay1 = 0.0f;
    }
    for (ChorusFrame& f : equivalent) {
      f.pre_delay1 = c.acts_as;
      f.max_delay1 = 0.0f;
    }
    ChorusRig limited_rig(100.0f, 1024);
    ChorusRig equivalent_rig(100.0f, 1024);
    const std::vector<StereoOut> out = limited_rig.Run(limited);
    ExpectSameOutputs(out, equivalent_rig.Run(equivalent));
    for (const StereoOut& o : out) ASSERT_TRUE(std::isfinite(o.left) && std::isfinite(o.right));
  }
}

// Internally, Rates that no 32-bit increment can hold run at the nearest one
// that fits: upwards 2^31 - 128, which steps the 27-bit phase as -128 does
// (the Rate -0.00419 at 44100 Hz); downwards -2^31, which leaves it where it
// is, as a NaN Rate and the Rate 0 do.
struct ExtremeRateCase {
  float rate;
  float acts_as;
};

TEST(ChorusProcessingTest, RatesBeyondTheIncrementsRunAtTheNearestOne) {
  const ExtremeRateCase cases[] = {
      {kInfinity, -0.00419f}, {1e30f, -0.00419f}, {3e5f, -0.00419f},
      {-kInfinity, 0.0f},     {-1e30f, 0.0f},     {kNaN, 0.0f},
  };
  for (const ExtremeRateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::vector<ChorusFrame> extreme = SteadyRates(oxtest::NoiseFrames(1500, 13), c.rate);
    ChorusRig extreme_rig(44100.0f, 500);
    ChorusRig equivalent_rig(44100.0f, 500);
    const std::vector<StereoOut> out = RunLibrary(extreme_rig, extreme, 500, {});
    ExpectSameOutputs(out, RunLibrary(equivalent_rig, SteadyRates(extreme, c.acts_as), 500, {}));
    for (const StereoOut& o : out) ASSERT_TRUE(std::isfinite(o.left) && std::isfinite(o.right));
  }
}

// External sources that are not finite, or far beyond their range, give
// delays that the limit holds: the longest the lines can, or none for a NaN
// (at 100 Hz a delay pin value is a delay in samples). With finite inputs the
// outputs stay finite.
TEST(ChorusProcessingTest, ExternalSourcesBeyondTheLinesAreLimited) {
  const ExtremeRateCase cases[] = {
      {kInfinity, 32767.0f}, {-kInfinity, 32767.0f}, {1e30f, 32767.0f},
      {-1e30f, 32767.0f},    {3e5f, 32767.0f},       {kNaN, 0.0f},
  };
  const std::vector<Change> external = {{0, oxtest::kModulationMode, 1}};
  for (const ExtremeRateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    std::vector<ChorusFrame> extreme = oxtest::NoiseFrames(33500, 13);
    std::vector<ChorusFrame> equivalent = extreme;
    for (ChorusFrame& f : extreme) {
      f.rate1 = f.rate2 = c.rate;
      f.rate3 = 0.1f;  // a finite pan keeps the mix finite
    }
    for (ChorusFrame& f : equivalent) {
      f.max_delay1 = f.max_delay2 = 0.0f;
      f.pre_delay1 = f.pre_delay2 = c.acts_as;
      f.rate3 = 0.1f;
    }
    ChorusRig extreme_rig(100.0f, 1024);
    ChorusRig equivalent_rig(100.0f, 1024);
    const std::vector<StereoOut> out = RunLibrary(extreme_rig, extreme, 1024, external);
    ExpectSameOutputs(out, RunLibrary(equivalent_rig, equivalent, 1024, external));
    for (const StereoOut& o : out) ASSERT_TRUE(std::isfinite(o.left) && std::isfinite(o.right));
  }
}

TEST(ChorusProcessingTest, NanRateHoldsItsLfo) {
  std::vector<ChorusFrame> held = oxtest::NoiseFrames(2000, 17);
  std::vector<ChorusFrame> still = held;
  for (ChorusFrame& f : held) f.rate1 = f.rate2 = f.rate3 = kNaN;
  for (ChorusFrame& f : still) f.rate1 = f.rate2 = f.rate3 = 0.0f;
  ChorusRig held_rig;
  ChorusRig still_rig;
  ExpectSameOutputs(held_rig.Run(held), still_rig.Run(still));
}

}  // namespace
