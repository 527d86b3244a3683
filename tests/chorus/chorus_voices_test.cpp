// What the chorus's voices do to a signal, seen from outside: an impulse
// comes out after each voice's delay, each voice's delay sweeps between its
// pre-delay and pre-delay plus maximum delay with its LFO's period and wave,
// and the outputs stay within what the mix weights allow.
//
// With Spread 1 and LFO 3 at 0 (its Rate 0 internally, its source 0
// externally), Out L carries voice 2 alone (weighted by VoiceMix) and Out R
// voice 1 alone (weighted by 1 - VoiceMix).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/chorus/chorus_runs.h"

namespace {

using oxtest::Change;
using oxtest::ChorusFrame;
using oxtest::ChorusRig;
using oxtest::RunLibrary;
using oxtest::StereoOut;

constexpr double kPi = 3.14159265358979323846;

// Frames with the inputs silent, the LFOs held and the voices apart on the
// two outputs; the controls not set here are the defaults.
std::vector<ChorusFrame> VoicesApartFrames(int32_t count) {
  std::vector<ChorusFrame> frames(count);
  for (ChorusFrame& f : frames) {
    f.rate1 = f.rate2 = f.rate3 = 0.0f;
    f.spread = 1.0f;
    f.dry = 0.0f;
  }
  return frames;
}

float DelayScale(float sample_rate) {
  return static_cast<float>(0.01 * static_cast<double>(sample_rate));
}

struct ImpulseCase {
  const char* name;
  float sample_rate;
  float pre_delay1, max_delay1, pre_delay2, max_delay2;
  float voice_mix, wet;
};

// The response of one voice to an impulse at sample 0: `gain` split between
// the samples around the delay `d`, by linear interpolation.
std::vector<double> DelayedImpulse(size_t length, double d, double gain) {
  std::vector<double> response(length, 0.0);
  const auto whole = static_cast<size_t>(std::floor(d));
  const double fraction = d - std::floor(d);
  response[whole] = (1.0 - fraction) * gain;
  response[whole + 1] = fraction * gain;
  return response;
}

// With the internal LFOs held at their start (LFO 1 and LFO 2 at 0.5), voice
// n's delay is (PreDly n + 0.5 × MaxDelay n) × 10 ms.
TEST(ChorusVoicesTest, AnImpulseComesOutAfterEachVoicesDelay) {
  const ImpulseCase cases[] = {
      {"the defaults at 44100 Hz: 529.2 and 418.95 samples", 44100.0f, 1.0f, 0.4f, 0.5f, 0.9f, 0.5f, 0.6f},
      {"whole samples at 48000 Hz", 48000.0f, 2.5f, 1.0f, 0.0f, 3.0f, 0.25f, 1.0f},
      {"long delays at 96000 Hz, Wet negative", 96000.0f, 20.0f, 10.0f, 7.3f, 0.02f, 0.9f, -0.5f},
  };
  for (const ImpulseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const float scale = DelayScale(c.sample_rate);
    const double d1 = static_cast<float>((c.max_delay1 * 0.5 + c.pre_delay1) * scale);
    const double d2 = static_cast<float>((c.max_delay2 * 0.5 + c.pre_delay2) * scale);
    const auto length = static_cast<size_t>(std::max(d1, d2)) + 100;
    std::vector<ChorusFrame> frames = VoicesApartFrames(static_cast<int32_t>(length));
    for (ChorusFrame& f : frames) {
      f.pre_delay1 = c.pre_delay1;
      f.max_delay1 = c.max_delay1;
      f.pre_delay2 = c.pre_delay2;
      f.max_delay2 = c.max_delay2;
      f.voice_mix = c.voice_mix;
      f.wet = c.wet;
    }
    frames[0].in_l = frames[0].in_r = 1.0f;
    ChorusRig rig(c.sample_rate, 1024);
    const std::vector<StereoOut> out = rig.Run(frames);
    const std::vector<double> voice1 = DelayedImpulse(length, d1, (1.0 - c.voice_mix) * c.wet);
    const std::vector<double> voice2 = DelayedImpulse(length, d2, c.voice_mix * c.wet);
    // Read positions near the lines' end are floats with 2^-9 steps.
    const double tolerance = 0x1p-9 * (std::fabs(c.wet) + 1e-3);
    for (size_t i = 0; i < length; ++i) {
      ASSERT_NEAR(out[i].right, voice1[i], tolerance) << "Out R, sample " << i;
      ASSERT_NEAR(out[i].left, voice2[i], tolerance) << "Out L, sample " << i;
      ASSERT_EQ(out[i].right == 0.0f, voice1[i] == 0.0) << "Out R, sample " << i;
      ASSERT_EQ(out[i].left == 0.0f, voice2[i] == 0.0) << "Out L, sample " << i;
    }
  }
}

enum class Source { kSine, kTriangle, kExternal };

struct SweepCase {
  const char* name;
  int voice;
  Source source;
  float sample_rate;
  float rate;  // of the internal LFO, or the amplitude of the external source
  float pre_delay, max_delay;
};

// One cycle of a wave at `cycles` (its fraction counts): the sine, or the
// triangle that rises from 0 to 1 in the first quarter.
double Wave(Source source, double cycles) {
  const double x = cycles - std::floor(cycles);
  if (source == Source::kSine) return std::sin(2.0 * kPi * x);
  if (x <= 0.25) return 4.0 * x;
  if (x <= 0.75) return 2.0 - 4.0 * x;
  return 4.0 * x - 4.0;
}

// The external source: a sine of `amplitude` with a period of 3000 samples.
float ExternalSource(float amplitude, int32_t n) {
  return amplitude * static_cast<float>(std::sin(2.0 * kPi * n / 3000.0));
}

// A voice's LFO value at sample n: internally the wave at the phase reached
// after n increments (2^27 phase units a cycle), from 0.0 to 1.0; externally
// the source plus 0.5.
double LfoAt(const SweepCase& c, int32_t n) {
  if (c.source == Source::kExternal) return ExternalSource(c.rate, n) + 0.5;
  const double increment = oxtest::ModelIncrement(c.rate, c.sample_rate);
  return 0.5 + 0.5 * Wave(c.source, n * increment / 134217728.0);
}

// A rising ramp on both inputs: a voice then reads, at read position r, the
// value r + 1, so the delay it reads at can be told from its output.
std::vector<ChorusFrame> RampFrames(const SweepCase& c, int32_t count) {
  std::vector<ChorusFrame> frames = VoicesApartFrames(count);
  for (int32_t n = 0; n < count; ++n) {
    ChorusFrame& f = frames[n];
    f.in_l = f.in_r = static_cast<float>(n + 1);
    f.voice_mix = c.voice == 1 ? 0.0f : 1.0f;
    f.wet = 1.0f;
    (c.voice == 1 ? f.pre_delay1 : f.pre_delay2) = c.pre_delay;
    (c.voice == 1 ? f.max_delay1 : f.max_delay2) = c.max_delay;
    const float rate = c.source == Source::kExternal ? ExternalSource(c.rate, n) : c.rate;
    (c.voice == 1 ? f.rate1 : f.rate2) = rate;
  }
  return frames;
}

std::vector<Change> SweepSettings(const SweepCase& c) {
  if (c.source == Source::kExternal) return {{0, oxtest::kModulationMode, 1}};
  if (c.source == Source::kTriangle) return {{0, c.voice == 1 ? oxtest::kMod1Wave : oxtest::kMod2Wave, 1}};
  return {};
}

// Voice n's delay is (PreDly n + MaxDelay n × LFO n) × 10 ms: over two of the
// LFO's periods it follows the LFO's wave, spanning PreDly n to PreDly n +
// MaxDelay n; an external source moves it sample by sample, beyond that span
// too.
TEST(ChorusVoicesTest, EachVoicesDelaySweepsWithItsLfo) {
  const SweepCase cases[] = {
      {"voice 1, sine, the default sweep at 44100 Hz", 1, Source::kSine, 44100.0f, 1.0f, 1.0f, 0.4f},
      {"voice 2, triangle at 48000 Hz", 2, Source::kTriangle, 48000.0f, 0.7f, 0.5f, 0.9f},
      {"voice 1, sine running backwards at 96000 Hz", 1, Source::kSine, 96000.0f, -2.0f, 0.1f, 0.05f},
      {"voice 2, external source", 2, Source::kExternal, 44100.0f, 0.5f, 0.2f, 1.0f},
      {"voice 1, external source beyond the internal range", 1, Source::kExternal, 48000.0f, 0.9f, 1.0f,
       1.0f},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double scale = DelayScale(c.sample_rate);
    const double longest = (c.pre_delay + c.max_delay * (c.source == Source::kExternal ? 1.5 : 1.0)) * scale;
    const double increment = std::fabs(oxtest::ModelIncrement(c.rate, c.sample_rate));
    const double period = c.source == Source::kExternal ? 3000.0 : 134217728.0 / increment;
    const auto first = static_cast<int32_t>(longest) + 2;  // the voice reads the ramp from here on
    const auto count = first + static_cast<int32_t>(2.0 * period);
    ChorusRig rig(c.sample_rate, 1024);
    const std::vector<StereoOut> out = RunLibrary(rig, RampFrames(c, count), 1024, SweepSettings(c));

    const double tolerance = 0.01 + c.max_delay * scale / 8192.0;
    double shortest_seen = longest;
    double longest_seen = 0.0;
    for (int32_t n = first; n < count; ++n) {
      const double voice = c.voice == 1 ? out[n].right : out[n].left;
      const double delay = n + 1 - voice;
      ASSERT_NEAR(delay, (c.pre_delay + c.max_delay * LfoAt(c, n)) * scale, tolerance) << "sample " << n;
      shortest_seen = std::min(shortest_seen, delay);
      longest_seen = std::max(longest_seen, delay);
    }
    if (c.source != Source::kExternal) {
      EXPECT_NEAR(shortest_seen, c.pre_delay * scale, tolerance);
      EXPECT_NEAR(longest_seen, (c.pre_delay + c.max_delay) * scale, tolerance);
    }
  }
}

// The most an output can reach at a sample: each voice reads at most the
// largest input magnitude so far, and the weights are those of the mix, with
// LFO 3 within ±Spread internally and at twice its source externally.
StereoOut Bound(const ChorusFrame& f, float largest_input, bool external) {
  const float l3 = external ? std::fabs(2.0f * f.rate3) : std::fabs(f.spread);
  const float v1 = std::fabs(1.0f - f.voice_mix) * largest_input;
  const float v2 = std::fabs(f.voice_mix) * largest_input;
  const float unpanned = std::fabs(1.0f - f.spread) * (v1 + v2);
  const float wet = std::fabs(f.wet);
  return {(v1 * l3 + v2 * (1.0f + l3) + unpanned) * wet + std::fabs(f.dry * f.in_l),
          (v1 * (1.0f + l3) + v2 * l3 + unpanned) * wet + std::fabs(f.dry * f.in_r)};
}

TEST(ChorusVoicesTest, OutputsStayWithinTheMixWeights) {
  const struct {
    const char* name;
    std::vector<Change> changes;
    bool external;
  } cases[] = {
      {"sine LFOs", {}, false},
      {"triangle LFOs",
       {{0, oxtest::kMod1Wave, 1}, {0, oxtest::kMod2Wave, 1}, {0, oxtest::kMod3Wave, 1}},
       false},
      {"external source", {{0, oxtest::kModulationMode, 1}}, true},
  };
  const std::vector<ChorusFrame> frames = oxtest::SweptFrames(20000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChorusRig rig(44100.0f, 512);
    const std::vector<StereoOut> out = RunLibrary(rig, frames, 512, c.changes);
    float largest_input = 0.0f;
    for (size_t i = 0; i < frames.size(); ++i) {
      largest_input = std::max({largest_input, std::fabs(frames[i].in_l), std::fabs(frames[i].in_r)});
      const StereoOut bound = Bound(frames[i], largest_input, c.external);
      ASSERT_LE(std::fabs(out[i].left), bound.left * 1.0001f + 1e-6f) << "Out L, sample " << i;
      ASSERT_LE(std::fabs(out[i].right), bound.right * 1.0001f + 1e-6f) << "Out R, sample " << i;
    }
  }
}

}  // namespace
