// The same output bits on every target: renders of the chorus (every
// routine: the internal LFOs, the external sources, bypass and silence)
// and of the drift through the host library, a control changed every 32
// samples, each summed up as an FNV-1a checksum of its output samples' bits
// and compared with the figures in render_checksums.h, which every target
// checks. The inputs are made with integer arithmetic only, so that they are
// the same bits everywhere too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/host_rig.h"
#include "tests/host/render_checksums.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 256;
constexpr int64_t kEvery = 32;  // samples between two control changes

// FNV-1a (64-bit) over the bytes of each sample's bits, low byte first.
class Checksum {
 public:
  void Add(float sample) {
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) {
      value_ ^= (bits >> shift) & 0xFFu;
      value_ *= 0x100000001B3ull;
    }
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// A noise signal from a linear congruential generator: 24-bit integers
// scaled by a power of two, exact in any float arithmetic.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  float Next(float scale) {
    state_ = state_ * 1664525u + 1013904223u;
    const auto whole = static_cast<int32_t>(state_ >> 8) - (1 << 23);
    return static_cast<float>(whole) * 0x1p-23f * scale;
  }
  uint32_t NextIndex(uint32_t count) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 16) % count;
  }

 private:
  uint32_t state_;
};

// A control change: the pin, by name or number, and its value as typed.
struct Change {
  const char* pin;
  std::vector<const char*> values;
};

// Every kEvery samples from `first` to `end`, a change drawn from `changes`.
void Automate(oxtest::HostRig& rig, Noise& draw, int64_t first, int64_t end, const std::vector<Change>& changes) {
  for (int64_t clock = first; clock < end; clock += kEvery) {
    const Change& change = changes[draw.NextIndex(static_cast<uint32_t>(changes.size()))];
    rig.ChangeAt(clock, change.pin, change.values[draw.NextIndex(static_cast<uint32_t>(change.values.size()))]);
  }
}

// The controls of the chorus's own routine, and of every routine.
const std::vector<Change> kGains = {
    {"Wet", {"0", "3", "6", "10", "12.5"}},
    {"Dry", {"0", "2.5", "8", "10"}},
    {"VoiceMix", {"0", "5", "7.5", "10"}},
    {"Spread", {"0", "4", "10"}},
};
const std::vector<Change> kInternal = {
    {"Wet", {"0", "3", "6", "10"}},
    {"Dry", {"2.5", "8"}},
    {"VoiceMix", {"0", "5", "10"}},
    {"Spread", {"0", "10"}},
    {"PreDly1(ms)", {"0", "1", "10", "25"}},
    {"PreDly2(ms)", {"2", "5", "40"}},
    {"MaxDelay1(ms)", {"0", "4", "20"}},
    {"MaxDelay2(ms)", {"3", "9", "30"}},
    {"Rate1(Hz)", {"0.1", "0.68", "5"}},
    {"13", {"0.33", "2.5"}},
    {"14", {"0.34", "4"}},
    {"Mod1Wave", {"Sine", "Triangle"}},
    {"Mod2Wave", {"Sine", "Triangle"}},
    {"Mod3Wave", {"Sine", "Triangle"}},
};
// With the external sources the rate pins carry the modulation.
const std::vector<Change> kExternal = {
    {"Wet", {"3", "10"}},
    {"12", {"-5", "-1", "0", "2.5", "5"}},
    {"13", {"-5", "0.5", "5"}},
    {"14", {"-2.5", "0", "2.5"}},
    {"MaxDelay1(ms)", {"4", "20"}},
    {"MaxDelay2(ms)", {"9", "30"}},
};

struct Rendered {
  uint64_t checksum = 0;
  int64_t samples = 0;
  int64_t zeros = 0;  // output samples that are exactly ±0.0
};

// Processes `total` samples in blocks, filling the streamed inputs from
// `noise`, and sums up every sample output, interleaved.
Rendered Render(oxtest::HostRig& rig, int64_t total, const std::vector<int32_t>& streamed,
                const std::vector<int32_t>& outputs, Noise& noise) {
  Rendered rendered;
  Checksum checksum;
  for (int64_t done = 0; done < total; done += kBlock) {
    const auto count = static_cast<int32_t>(total - done < kBlock ? total - done : kBlock);
    for (size_t k = 0; k < streamed.size(); ++k) {
      float* in = rig.host().audio().InputBuffer(streamed[k]);
      EXPECT_NE(in, nullptr);
      if (!in) return rendered;
      for (int32_t i = 0; i < count; ++i) in[i] = noise.Next(k == 0 ? 0.75f : 0.5f);
    }
    rig.host().audio().ProcessBlock(count);
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t pin : outputs) {
        const float sample = rig.host().audio().OutputBuffer(pin)[i];
        checksum.Add(sample);
        rendered.zeros += sample == 0.0f;
        ++rendered.samples;
      }
    }
  }
  rendered.checksum = checksum.value();
  return rendered;
}

std::string Hex(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

void ExpectChecksum(const oxtest::RenderChecksum& expected, const Rendered& rendered) {
  EXPECT_EQ(Hex(rendered.checksum), Hex(expected.checksum))
      << expected.render << ": the output differs from the figure every target checks (render_checksums.h)";
}

TEST(RenderChecksumTest, ChorusEveryRoutine) {
  oxtest::HostRig rig(OX_CHORUS_LIBRARY);
  ASSERT_EQ(rig.host().description().generation, 1);
  const int32_t in_l = rig.Pin("In L"), in_r = rig.Pin("In R");
  std::string error;
  ASSERT_TRUE(rig.host().StreamInput(in_l, error)) << error;
  ASSERT_TRUE(rig.host().StreamInput(in_r, error)) << error;
  rig.Set("Mod2Wave", "Triangle");
  ASSERT_TRUE(rig.host().Open(kRate, kBlock, error)) << error;
  constexpr int64_t kStretch = 8192;
  Noise draw(11);
  Automate(rig, draw, kEvery, kStretch, kInternal);
  rig.ChangeAt(kStretch, "Modulation Mode", "External Source");
  Automate(rig, draw, kStretch + kEvery, 2 * kStretch, kExternal);
  rig.ChangeAt(2 * kStretch, "On|Off", "OFF");
  Automate(rig, draw, 2 * kStretch + kEvery, 3 * kStretch, kGains);
  rig.ChangeAt(3 * kStretch, "On|Off", "ON");
  rig.ChangeAt(3 * kStretch + kEvery, "Modulation Mode", "Internal LFO");
  Automate(rig, draw, 3 * kStretch + 2 * kEvery, 4 * kStretch, kInternal);
  Noise noise(20240611);
  const Rendered rendered = Render(rig, 4 * kStretch, {in_l, in_r}, {rig.Pin("Out L"), rig.Pin("Out R")}, noise);
  ASSERT_EQ(rendered.samples, 2 * 4 * kStretch);
  EXPECT_LT(rendered.zeros, rendered.samples / 100) << "the chorus was meant to play throughout";
  ExpectChecksum(oxtest::kChorusRoutinesChecksum, rendered);
}

TEST(RenderChecksumTest, ChorusFallingSilentAndWaking) {
  oxtest::HostRig rig(OX_CHORUS_LIBRARY);
  ASSERT_EQ(rig.host().description().generation, 1);
  const int32_t in_l = rig.Pin("In L");
  std::string error;
  ASSERT_TRUE(rig.host().StreamInput(in_l, error)) << error;
  rig.Set("In R", "0");
  ASSERT_TRUE(rig.host().Open(kRate, kBlock, error)) << error;
  constexpr int64_t kTotal = 16384;
  // A constant In R of 0 lets it fall silent at a change; any other value
  // wakes it at the next.
  std::vector<Change> changes = kGains;
  changes.push_back({"In R", {"0", "0", "0", "2.5"}});
  changes.push_back({"In R", {"0", "-1"}});
  Noise draw(23);
  Automate(rig, draw, kEvery, kTotal, changes);
  Noise noise(977);
  const Rendered rendered = Render(rig, kTotal, {in_l}, {rig.Pin("Out L"), rig.Pin("Out R")}, noise);
  ASSERT_EQ(rendered.samples, 2 * kTotal);
  // Silent blocks are zeros on both outputs; between them the chorus plays.
  EXPECT_GT(rendered.zeros, 2 * kBlock) << "the chorus never fell silent";
  EXPECT_LT(rendered.zeros, rendered.samples * 9 / 10) << "the chorus never woke";
  ExpectChecksum(oxtest::kChorusSilenceChecksum, rendered);
}

TEST(RenderChecksumTest, Drift) {
  oxtest::HostRig rig(OX_DRIFT_LIBRARY);
  ASSERT_EQ(rig.host().description().generation, 2);
  rig.Set("Active", "ON");
  rig.Set("Analogue Drift Rate(s)", "1/100");
  rig.Set("Update Output Rate", "1");
  rig.Set("Analogue Drift Depth", "10");
  std::string error;
  ASSERT_TRUE(rig.host().Open(kRate, kBlock, error)) << error;
  constexpr int64_t kTotal = 44100;
  Noise draw(5);
  Automate(rig, draw, kEvery, kTotal, {{"Analogue Drift Depth", {"0.5", "3", "10", "25", "100"}}});
  Noise unused(1);
  const Rendered rendered = Render(rig, kTotal, {}, {rig.Pin("Drift.Out")}, unused);
  ASSERT_EQ(rendered.samples, kTotal);
  EXPECT_LT(rendered.zeros, kTotal / 10) << "the drift was meant to wander";
  ExpectChecksum(oxtest::kDriftChecksum, rendered);
}

}  // namespace
