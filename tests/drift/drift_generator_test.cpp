// The drift generator's numbers against their definitions, recomputed in the
// reference. The library's random sequence is shared by all its instances and
// runs on from test to test, so every test accounts for each draw it causes,
// in order.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/drift/drift_reference.h"
#include "tests/drift/drift_rig.h"

namespace {

using namespace drifttest;

// The library's sequence, followed draw by draw.
DriftRandomReference mirror;

// The first step toward a target from 0.0 over `blocks` calls, as published.
float FirstStep(float target, double blocks) {
  const float step = static_cast<float>(std::fabs(static_cast<double>(target)) / blocks);
  return target < 0.0f ? -step : step;
}

// Switches `rig` off and on again, which starts the value from 0.0 with a
// draw at the next call.
void Restart(DriftRig& rig) {
  rig.SetActive(false);
  rig.SetActive(true);
}

TEST(DriftRandomTest, TheFirstDrawsAreThePublishedOnes) {
  DriftRig rig;
  rig.Open();
  rig.StartDrifting(1.0f, 0, 1);  // one block between targets: each target is reached in the drawing call
  const double published[] = {0.012648188, -0.010286073, -0.005461067};
  for (int draw = 0; draw < 3; ++draw) {
    Restart(rig);
    rig.ProcessBlock();
    const float expected = mirror.Next();
    if (draw == 0) {
      EXPECT_EQ(mirror.state, 1810785045u);
    }
    EXPECT_EQ(rig.Out()[0], expected) << draw;
    EXPECT_NEAR(rig.Out()[0], published[draw], 5e-10) << draw;
  }
}

TEST(DriftRandomTest, ADepthScalesAndSignsTheTarget) {
  DriftRig rig;
  rig.Open();
  rig.StartDrifting(-0.5f, 0, 1);
  Restart(rig);
  rig.ProcessBlock();
  EXPECT_EQ(rig.Out()[0], static_cast<float>(static_cast<double>(mirror.Next()) * -0.5));
}

// Samples between targets for each rate position, at 44100 and 48000 Hz.
const uint32_t kSamples44100[] = {441,   882,    1764,   4410,   8820,   14700,  22050, 44100,
                                  88200, 132300, 176400, 264600, 441000, 882000, 1764000};
const uint32_t kSamples48000[] = {480,   960,    1920,   4800,   9600,   16000,  24000, 48000,
                                  96000, 144000, 192000, 288000, 480000, 960000, 1920000};

// With one-sample blocks the first step is the distance over the samples
// between targets, which shows that count exactly.
TEST(DriftRateTest, EachPositionGivesItsSamplesBetweenTargets) {
  struct Rate {
    float sample_rate;
    const uint32_t* samples;
  };
  for (const Rate& rate : {Rate{44100.0f, kSamples44100}, Rate{48000.0f, kSamples48000}}) {
    for (int16_t position = 0; position < 15; ++position) {
      DriftRig rig(rate.sample_rate, 1);
      rig.Open();
      rig.StartDrifting(1.0f, position, 1);
      rig.Process(0, 1);
      EXPECT_EQ(rig.Out()[0], FirstStep(mirror.Next(), rate.samples[position]))
          << rate.sample_rate << " Hz, position " << position;
    }
  }
}

TEST(DriftRateTest, TheIntervalIsAtLeastOneBlockAndStepsCountWholeBlocks) {
  struct Case {
    int16_t position;
    double blocks;
  };
  for (const Case& c : {Case{0, 1}, Case{10, 172}, Case{7, 43}}) {
    DriftRig rig(44100.0f, 1024);
    rig.Open();
    rig.StartDrifting(1.0f, c.position, 1);
    rig.ProcessBlock();
    EXPECT_EQ(rig.Out()[0], FirstStep(mirror.Next(), c.blocks)) << c.position;
  }
}

TEST(DriftRateTest, BeforeAnyRateHalfASecondSeparatesTargets) {
  DriftRig rig(44100.0f, 1024);
  rig.Open();
  rig.SetChoice(kUpdateRatePin, 1);
  rig.SetDepth(1.0f);
  rig.SetActive(true);
  for (int call = 1; call <= 21; ++call) {
    rig.ProcessBlock();
    ASSERT_EQ(rig.Out()[0], 0.0f) << call;  // 21 * 1024 < 22050
  }
  rig.ProcessBlock();
  EXPECT_EQ(rig.Out()[0], FirstStep(mirror.Next(), 22050 / 1024));
}

const float kUntouched = 99.0f;

TEST(DriftGoldenRunTest, RateFourAtOneBlockPerCall) {
  DriftRig rig(44100.0f, 1024);
  rig.Open();
  rig.StartDrifting(1.0f, 10, 4);
  DriftCourse course(mirror, 176400, 1024, 4);
  for (int call = 1; call <= 400; ++call) {
    rig.FillOut(kUntouched);
    rig.side.calls.clear();
    rig.ProcessBlock();
    course.Call(1024, 1.0f);
    ASSERT_EQ(rig.Count(ox2::HC_SEND_PIN_STATUS), course.publishes ? 1u : 0u) << call;
    ASSERT_EQ(rig.Out()[0], course.writes ? course.held : kUntouched) << call;
    ASSERT_EQ(rig.Out()[1023], course.writes ? course.held : kUntouched) << call;
  }
}

TEST(DriftGoldenRunTest, ThirdOfASecondInHalfBlocksWithAStreamingDepth) {
  DriftRig rig(48000.0f, 1024);
  for (int32_t i = 0; i < 1024; ++i) rig.Depth()[i] = 0.5f + static_cast<float>(i) / 1024.0f;
  rig.Open();
  rig.SetChoice(kRatePin, 5);
  rig.SetChoice(kUpdateRatePin, 2);
  rig.StreamDepth();
  rig.SetActive(true);
  DriftCourse course(mirror, 16000, 1024, 2);
  for (int call = 0; call < 300; ++call) {
    const int32_t offset = (call % 2) * 512;
    rig.FillOut(kUntouched);
    rig.Process(offset, 512);
    course.Call(512, rig.Depth()[offset]);
    ASSERT_EQ(rig.Out()[offset], course.writes ? course.held : kUntouched) << call;
    ASSERT_EQ(rig.Out()[offset + 511], course.writes ? course.held : kUntouched) << call;
  }
}

// Two instances drawing on two threads at once advance the shared sequence by
// exactly their number of draws: no step is lost or taken twice.
TEST(DriftRandomThreadTest, ConcurrentInstancesShareOneSequence) {
  const int kDrawsEach = 1000000;
  auto drift = [kDrawsEach] {
    DriftRig rig(100.0f, 1);
    rig.Open();
    rig.StartDrifting(1.0f, 0, 64);  // one sample between targets: a draw in every one-sample call
    for (int call = 0; call < kDrawsEach; ++call) rig.ProcessBlock();
  };
  std::thread first(drift);
  std::thread second(drift);
  first.join();
  second.join();
  mirror.Skip(2 * kDrawsEach);

  DriftRig rig;
  rig.Open();
  rig.StartDrifting(1.0f, 0, 1);
  rig.ProcessBlock();
  EXPECT_EQ(rig.Out()[0], mirror.Next());
}

}  // namespace
