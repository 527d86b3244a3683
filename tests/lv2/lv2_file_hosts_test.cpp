// Two LV2 hosts that people run on files, ecasound and lv2file, run the
// bundle in the build tree. Fed a float WAV file of noise at half scale, both
// write float WAV files (ecasound when told -f:f32_le; lv2file keeps the
// input's format), so their output is compared with oxhost's to the bit:
// the chorus's output does not depend on how a host splits its blocks. The
// drift as ecasound's only source, at ecasound's blocks of 1024, is what
// oxhost renders at blocks of 1024.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/lv2/same_samples.h"
#include "tests/support/tool_run.h"

namespace {

using oxtest::Audio;
using oxtest::ReadAudio;
using oxtest::ToolRun;

constexpr int kRate = 44100;

// The chorus's control ports in port order, each with its default as text.
struct Control {
  const char* symbol;
  const char* default_value;
};
const Control kChorusControls[] = {
    {"predly1_ms", "10"}, {"predly2_ms", "5"}, {"maxdelay1_ms", "4"}, {"maxdelay2_ms", "9"},
    {"voicemix", "5"},    {"wet", "6"},        {"dry", "8"},          {"spread", "10"},
    {"rate1_hz", "0.68"}, {"rate2_hz", "0.33"}, {"rate2_hz_2", "0.34"}, {"mod1wave", "0"},
    {"mod2wave", "0"},    {"mod3wave", "0"},   {"enabled", "1"},      {"modulation_mode", "0"},
};

// One control set in a host and the same setting as oxhost's --set reads it.
struct Setting {
  const char* symbol;
  const char* value;
  const char* oxhost;
};
struct Case {
  const char* name;
  std::vector<Setting> settings;
};
const Case kCases[] = {
    {"defaults", {}},
    {"a wide triangle chorus",
     {{"wet", "8", "Wet=8"},
      {"rate1_hz", "1.2", "Rate1(Hz)=1.2"},
      {"mod1wave", "1", "Mod1Wave=Triangle"},
      {"spread", "3.5", "Spread=3.5"},
      {"predly1_ms", "2.3", "PreDly1(ms)=2.3"},
      {"rate2_hz_2", "2.1", "14=2.1"}}},
    {"external modulation, no dry signal",
     {{"modulation_mode", "1", "Modulation Mode=External Source"},
      {"rate1_hz", "3", "Rate1(Hz)=3"},
      {"dry", "0", "Dry=0"}}},
    {"bypassed", {{"enabled", "0", "On|Off=OFF"}}},
};

// Noise at half scale, so that no setting above drives the output past full
// scale.
Audio StereoNoise(std::size_t frames) {
  Audio audio;
  audio.channels = 2;
  audio.rate = kRate;
  uint32_t state = 7;
  for (std::size_t i = 0; i < frames * 2; ++i) {
    state = state * 1664525u + 1013904223u;
    audio.frames.push_back(static_cast<float>(static_cast<int32_t>(state)) * (0.5f / 2147483648.0f));
  }
  return audio;
}

// The sample format of a sound file, as libsndfile reads its header.
int SampleFormat(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return 0;
  sf_close(file);
  return info.format & SF_FORMAT_SUBMASK;
}

class Lv2FileHostsTest : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& command) {
    return oxtest::RunTool(command, scratch_, {"LV2_PATH=" OX_LV2_PATH});
  }
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  Audio Oxhost(const char* library, const std::vector<std::string>& args) {
    std::vector<std::string> command = {OX_HOST_TOOL, "render", library, "-o", Path("oxhost.wav")};
    command.insert(command.end(), args.begin(), args.end());
    ToolRun run = oxtest::RunTool(command, scratch_);
    EXPECT_EQ(run.code, 0) << run.err;
    return ReadAudio(Path("oxhost.wav"));
  }
  Audio OxhostChorus(const Case& c) {
    std::vector<std::string> args = {"-i", Path("in.wav")};
    for (const Setting& s : c.settings) args.insert(args.end(), {"--set", s.oxhost});
    Audio audio = Oxhost(OX_CHORUS_LIBRARY, args);
    float peak = 0.0f;
    for (float x : audio.frames) peak = std::fmax(peak, std::fabs(x));
    EXPECT_LT(peak, 1.0f) << "the reference clips, so no host's output could be compared with it";
    EXPECT_GT(peak, 0.0f);
    return audio;
  }

  // The host's file must be a float file whose first frames are `expected`'s,
  // and no more than `spare` frames longer.
  static void ExpectSameSamples(const std::string& path, const Audio& expected, std::size_t spare = 0) {
    EXPECT_EQ(SampleFormat(path), SF_FORMAT_FLOAT) << path;
    oxtest::ExpectSameSamples(ReadAudio(path), expected, spare);
  }

  oxtest::ScratchFolder scratch_;
};

// ecasound takes a plug-in's control values in port order after its URI.
// It opens an existing output file in that file's format, so each run writes
// a new one.
TEST_F(Lv2FileHostsTest, EcasoundRendersTheChorusAsOxhostDoesAtAnyBufferSize) {
  if (!*OX_ECASOUND) GTEST_SKIP() << "ecasound is not installed (scripts/setup.sh installs it)";
  oxtest::WriteAudio(Path("in.wav"), StereoNoise(6000));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string effect = "-elv2:urn:orvex:chorus";
    for (const Control& control : kChorusControls) {
      const char* value = control.default_value;
      for (const Setting& s : c.settings)
        if (std::string(s.symbol) == control.symbol) value = s.value;
      effect += std::string(",") + value;
    }
    const Audio expected = OxhostChorus(c);
    for (const char* buffer : {"64", "1000"}) {
      SCOPED_TRACE(std::string("ecasound -b:") + buffer);
      unlink(Path("ecasound.wav").c_str());
      ToolRun run = Run({OX_ECASOUND, "-q", std::string("-b:") + buffer, "-i", Path("in.wav"),
                         "-f:f32_le,2,44100", "-o", Path("ecasound.wav"), effect});
      ASSERT_EQ(run.code, 0) << run.out << run.err;
      ExpectSameSamples(Path("ecasound.wav"), expected);
    }
  }
}

// With a one-channel null input the drift is ecasound's only source; its
// output follows the host's run lengths, which ecasound keeps at its buffer
// size.
TEST_F(Lv2FileHostsTest, EcasoundRunsTheDriftAsASource) {
  if (!*OX_ECASOUND) GTEST_SKIP() << "ecasound is not installed (scripts/setup.sh installs it)";
  ToolRun run = Run({OX_ECASOUND, "-q", "-b:1024", "-f:f32_le,1,44100", "-i", "null", "-o", Path("drift.wav"),
                     "-elv2:urn:orvex:drift,10,3,1,2", "-t:2"});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const Audio expected =
      Oxhost(OX_DRIFT_LIBRARY, {"--seconds", "2", "--set", "Active=ON", "--set", "Analogue Drift Depth=10", "--set",
                                "Analogue Drift Rate(s)=1/10", "--set", "Update Output Rate=2"});
  float peak = 0.0f;
  for (float x : expected.frames) peak = std::fmax(peak, std::fabs(x));
  EXPECT_GT(peak, 0.0f) << "an active drift moves";
  ExpectSameSamples(Path("drift.wav"), expected, 1023);
}

// lv2file sets controls by symbol and runs the file in blocks of its -b.
TEST_F(Lv2FileHostsTest, Lv2fileRendersTheChorusAsOxhostDoesAtAnyBlockSize) {
  if (!*OX_LV2FILE) GTEST_SKIP() << "lv2file is not installed (scripts/setup.sh installs it)";
  oxtest::WriteAudio(Path("in.wav"), StereoNoise(6000));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Audio expected = OxhostChorus(c);
    for (const char* block : {"1", "1000"}) {
      SCOPED_TRACE(std::string("lv2file -b ") + block);
      unlink(Path("lv2file.wav").c_str());
      std::vector<std::string> command = {OX_LV2FILE, "-i", Path("in.wav"), "-o", Path("lv2file.wav"), "-b", block};
      for (const Setting& s : c.settings) command.insert(command.end(), {"-p", std::string(s.symbol) + ":" + s.value});
      command.push_back("urn:orvex:chorus");
      ToolRun run = Run(command);
      ASSERT_EQ(run.code, 0) << run.out << run.err;
      ExpectSameSamples(Path("lv2file.wav"), expected);
    }
  }
}

}  // namespace
