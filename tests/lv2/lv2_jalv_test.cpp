// jalv, the reference LV2 host, runs the bundle in the build tree as JACK
// clients on JACK's dummy backend at 48 kHz, with periods of 64 and 1024
// frames: a jack_simple_client sine feeds the chorus's left input and a
// second jalv running the drift its right one. jalv_on_jack.sh starts and
// stops the server and the clients and records two takes with jack_capture;
// this test reads what was recorded. Every channel of a take is recorded in
// the same JACK cycles, so the chorus's outputs can be compared with its
// inputs sample for sample: at its defaults it changes the sound, and after
// "set enabled 0" is typed at jalv's console it passes its inputs unchanged.
// Without real-time scheduling on a shared machine the server sometimes runs
// a cycle late (an xrun), and a client's output in that cycle lags its input,
// so a few cycles of a take may differ: the bypassed take must match in at
// least nine frames of ten, where the working chorus matches in almost none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "tests/support/tool_run.h"

namespace {

using oxtest::Audio;
using oxtest::ToolRun;

enum Channel { kSine, kDrift, kOutL, kOutR, kChannels };
const char* const kChannelNames[] = {"the sine (chorus in_l)", "the drift (chorus in_r)", "chorus out_l",
                                     "chorus out_r"};

struct Level {
  std::size_t non_finite = 0;
  std::size_t non_zero = 0;
  float peak = 0.0f;
};

Level LevelOf(const Audio& audio, int channel) {
  Level level;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const float x = audio.At(i, channel);
    if (!std::isfinite(x)) {
      ++level.non_finite;
      continue;
    }
    if (x != 0.0f) ++level.non_zero;
    level.peak = std::fmax(level.peak, std::fabs(x));
  }
  return level;
}

// A take of at least half a second, every channel finite and sounding.
void ExpectSoundingTake(const Audio& take) {
  ASSERT_EQ(take.channels, kChannels);
  EXPECT_EQ(take.rate, 48000);
  ASSERT_GE(take.size(), 24000u);
  for (int channel = 0; channel < kChannels; ++channel) {
    SCOPED_TRACE(kChannelNames[channel]);
    const Level level = LevelOf(take, channel);
    EXPECT_EQ(level.non_finite, 0u);
    EXPECT_GT(level.non_zero, take.size() / 2) << "silent";
    EXPECT_LT(level.peak, 1.0f);
  }
}

// How many frames of `take` have `output` different from `input`.
std::size_t Differences(const Audio& take, int output, int input) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < take.size(); ++i) count += take.At(i, output) != take.At(i, input);
  return count;
}

class JalvOnJackTest : public ::testing::TestWithParam<const char*> {};

TEST_P(JalvOnJackTest, PlaysTheChorusFedByTheDriftAndItsBypassSwitchWorks) {
  for (const char* program : {OX_JALV, OX_JACKD, OX_JACK_CAPTURE, OX_JACK_SIMPLE_CLIENT})
    if (!*program) GTEST_SKIP() << "jalv, jackd, jack_capture or jack_simple_client is not installed "
                                   "(scripts/setup.sh installs jalv, jackd2 and jack-capture)";
  // A JACK server without real-time scheduling on a loaded machine may fail
  // to start or to record in time; the script then says which step failed,
  // and the set-up gets one more try before the test fails. What a take
  // holds is checked on the take that was recorded, never retried.
  oxtest::ScratchFolder scratch;
  ToolRun run;
  std::string earlier_try;
  for (int attempt = 0; attempt < 2; ++attempt) {
    run = oxtest::RunTool({"bash", OX_JALV_ON_JACK, GetParam(), scratch.path()}, scratch, {"LV2_PATH=" OX_LV2_PATH});
    if (run.code == 0) break;
    earlier_try += run.out + run.err;
  }
  ASSERT_EQ(run.code, 0) << earlier_try;
  if (!earlier_try.empty()) std::printf("the first try failed to set up:\n%s\n", earlier_try.c_str());
  const std::string jalv_said = oxtest::ReadText(scratch.Path("chorus.log"));
  EXPECT_NE(jalv_said.find("Block length: " + std::string(GetParam()) + " frames\n"), std::string::npos)
      << jalv_said;

  const Audio on = oxtest::ReadAudio(scratch.Path("chorus-on.wav"));
  {
    SCOPED_TRACE("the chorus at its defaults");
    ExpectSoundingTake(on);
    EXPECT_GT(Differences(on, kOutL, kSine), on.size() * 9 / 10) << "the chorus changes the sound";
    EXPECT_GT(Differences(on, kOutR, kDrift), on.size() * 9 / 10) << "the chorus changes the sound";
  }

  const Audio bypassed = oxtest::ReadAudio(scratch.Path("chorus-bypassed.wav"));
  {
    SCOPED_TRACE("after set enabled 0");
    ExpectSoundingTake(bypassed);
    EXPECT_LT(Differences(bypassed, kOutL, kSine), bypassed.size() / 10) << "bypassed, the chorus passes its input";
    EXPECT_LT(Differences(bypassed, kOutR, kDrift), bypassed.size() / 10) << "bypassed, the chorus passes its input";
  }
}

INSTANTIATE_TEST_SUITE_P(Periods, JalvOnJackTest, ::testing::Values("64", "1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string("Period") + info.param;
                         });

}  // namespace
