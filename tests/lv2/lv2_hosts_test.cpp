// LV2 hosts that others wrote run the bundle in the build tree: lilv's
// lv2ls, lv2info, lv2apply and lv2bench, and ffmpeg's lv2 filter. What they
// render equals, sample for sample, what oxhost renders with the same
// settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/lv2/same_samples.h"
#include "tests/support/tool_run.h"

namespace {

using oxtest::Audio;
using oxtest::ExpectSameSamples;
using oxtest::ReadAudio;
using oxtest::ToolRun;

// Sample rate of the noise written as every test's input file.
constexpr int kRate = 44100;

// A control port as lv2info prints it, in the pin's own units.
struct ControlPort {
  // The LV2 symbol, which the hosts' command lines use to set a control.
  const char* symbol;
  // The name lv2info prints; Pan Rate(Hz) differs from its pin's repeated name Rate2(Hz).
  const char* name;
  // Printed by lv2info with six decimals, so 0.68 must appear as 0.680000.
  double minimum, maximum, default_value;
};

// Fifteen of the chorus's sixteen controls, in port order; enabled is left out because lv2info
// prints a Designation line between its Name and Minimum, which PortText's contiguous block would
// not match.
const ControlPort kChorusControls[] = {
    {"predly1_ms", "PreDly1(ms)", 0, 100, 10},
    {"predly2_ms", "PreDly2(ms)", 0, 100, 5},
    {"maxdelay1_ms", "MaxDelay1(ms)", 0, 100, 4},
    {"maxdelay2_ms", "MaxDelay2(ms)", 0, 100, 9},
    {"voicemix", "VoiceMix", 0, 10, 5},
    {"wet", "Wet", 0, 20, 6},
    {"dry", "Dry", 0, 20, 8},
    {"spread", "Spread", 0, 10, 10},
    {"rate1_hz", "Rate1(Hz)", -5, 5, 0.68},
    {"rate2_hz", "Rate2(Hz)", -5, 5, 0.33},
    {"rate2_hz_2", "Pan Rate(Hz)", -5, 5, 0.34},
    {"mod1wave", "Mod1Wave", 0, 1, 0},
    {"mod2wave", "Mod2Wave", 0, 1, 0},
    {"mod3wave", "Mod3Wave", 0, 1, 0},
    {"modulation_mode", "Modulation Mode", 0, 1, 0},
};
const ControlPort kDriftControls[] = {
    {"analogue_drift_depth", "Analogue Drift Depth", -10, 10, 0},
    {"analogue_drift_rate_s", "Analogue Drift Rate(s)", 0, 14, 10},
    {"active", "Active", 0, 1, 0},
    {"update_output_rate", "Update Output Rate", 1, 64, 4},
};

// Builds the exact run of lines lv2info prints for one control, so a single find checks symbol,
// name, range and default together; for rate1_hz it reads "Minimum:     -5.000000" and "Default:
// 0.680000".
std::string PortText(const ControlPort& port) {
  // Large enough for the longest name here; snprintf would cut a longer text short, and the find
  // would then fail rather than overrun.
  char text[256];
  std::snprintf(text, sizeof text,
                "\t\tSymbol:      %s\n\t\tName:        %s\n\t\tMinimum:     %f\n\t\tMaximum:     %f\n"
                "\t\tDefault:     %f\n",
                port.symbol, port.name, port.minimum, port.maximum, port.default_value);
  return text;
}

// What lv2info prints about port `index`: from its "Port N:" line to the next.
std::string PortBlock(const std::string& info, int index) {
  // The colon and newline keep port 1's heading from matching port 10's or 11's.
  const std::string heading = "\tPort " + std::to_string(index) + ":\n";
  const auto start = info.find(heading);
  // An absent port yields an empty block, so every find in ExpectAudioPort fails and prints the
  // empty block.
  if (start == std::string::npos) return "";
  // For the last port the next find returns npos, and npos minus start exceeds the remaining
  // length, so substr takes everything to the end of the output.
  return info.substr(start, info.find("\tPort ", start + heading.size()) - start);
}

// An audio port's block names its type and direction, in whatever order.
void ExpectAudioPort(const std::string& info, int index, const char* symbol, const char* direction) {
  const std::string block = PortBlock(info, index);
  // The trailing newline keeps a longer class name that merely begins with AudioPort from passing.
  EXPECT_NE(block.find("lv2core#AudioPort\n"), std::string::npos) << block;
  EXPECT_NE(block.find(std::string("lv2core#") + direction + "\n"), std::string::npos) << block;
  EXPECT_NE(block.find(std::string("Symbol:      ") + symbol + "\n"), std::string::npos) << block;
}

// Interleaved stereo noise from a 32-bit linear congruential step; reinterpreting the state as
// signed and scaling by 0.4 over 2^31 keeps every sample in [-0.4, 0.4), e.g. a state of
// 0x80000000 gives exactly -0.4.
Audio StereoNoise(std::size_t frames) {
  Audio audio;
  audio.channels = 2;
  audio.rate = kRate;
  uint32_t state = 99;
  for (std::size_t i = 0; i < frames * 2; ++i) {
    state = state * 1664525u + 1013904223u;
    audio.frames.push_back(static_cast<float>(static_cast<int32_t>(state)) * (0.4f / 2147483648.0f));
  }
  return audio;
}

// Each test gets a fresh scratch folder as the hosts' working directory and the place for their
// files.
class Lv2HostsTest : public ::testing::Test {
 protected:
  // Runs an LV2 host with the build tree's bundle as its only one. A
  // sanitizer build's bridge needs the sanitizer's runtime loaded first;
  // the hosts' own leaks are not ours.
  ToolRun Run(const std::vector<std::string>& command, const std::string& more_bundles = "") {
    // OX_LV2_PATH is a string literal joined at compile time; callers pass extra bundles with a
    // leading colon, e.g. ":<scratch>/specs".
    std::vector<std::string> environment = {"LV2_PATH=" OX_LV2_PATH + more_bundles};
    if (*OX_SANITIZER_RUNTIME) {
      environment.push_back("LD_PRELOAD=" OX_SANITIZER_RUNTIME);
      // Without this, leak reports from the host's own allocations would make its exit code
      // nonzero.
      environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    return oxtest::RunTool(command, scratch_, environment);
  }
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // Renders through oxhost; the output file's audio.
  Audio Oxhost(const char* library, std::vector<std::string> args) {
    // Every render overwrites the same oxhost.wav, so each result is read back before the next
    // render starts.
    std::vector<std::string> command = {OX_HOST_TOOL, "render", library, "-o", Path("oxhost.wav")};
    command.insert(command.end(), args.begin(), args.end());
    // oxhost is given the module library directly, so no LV2_PATH or sanitizer preload is set for
    // it.
    ToolRun run = oxtest::RunTool(command, scratch_);
    // A failed render is reported but the test goes on, comparing against whatever the file holds.
    EXPECT_EQ(run.code, 0) << run.err;
    return ReadAudio(Path("oxhost.wav"));
  }

  oxtest::ScratchFolder scratch_;
};

TEST_F(Lv2HostsTest, Lv2lsListsBothPluginsAndLv2infoEveryPortWithItsRange) {
  ToolRun list = Run({OX_LV2LS});
  EXPECT_EQ(list.code, 0) << list.err;
  // An exact match: both plug-ins, chorus first, and nothing else, since the build tree's bundle
  // is the only one on LV2_PATH.
  EXPECT_EQ(list.out, "urn:orvex:chorus\nurn:orvex:drift\n");

  // The classes are named in LV2's own description, which hosts load too.
  std::error_code ignored;
  // The scratch folder becomes a second LV2 path holding only LV2's core description, so lv2info
  // can name the classes.
  std::filesystem::create_directory(Path("specs"));
  // The error code keeps a failed link from throwing; the Class checks below then fail instead.
  std::filesystem::create_directory_symlink("/usr/lib/lv2/core.lv2", Path("specs/core.lv2"), ignored);
  ToolRun chorus = Run({OX_LV2INFO, "urn:orvex:chorus"}, ":" + Path("specs"));
  EXPECT_EQ(chorus.code, 0) << chorus.err;
  EXPECT_NE(chorus.out.find("\tName:              Orvex Chorus\n"), std::string::npos) << chorus.out;
  EXPECT_NE(chorus.out.find("\tClass:             Chorus Plugin\n"), std::string::npos);
  EXPECT_NE(chorus.out.find("\tAuthor:            the Orvex modules authors\n"), std::string::npos);
  ExpectAudioPort(chorus.out, 0, "in_l", "InputPort");
  ExpectAudioPort(chorus.out, 1, "in_r", "InputPort");
  ExpectAudioPort(chorus.out, 2, "out_l", "OutputPort");
  ExpectAudioPort(chorus.out, 3, "out_r", "OutputPort");
  for (const ControlPort& port : kChorusControls)
    EXPECT_NE(chorus.out.find(PortText(port)), std::string::npos) << PortText(port);
  // Designation marks this port as the host's enabled switch, with range 0 to 1 and default 1.
  EXPECT_NE(chorus.out.find("\t\tSymbol:      enabled\n\t\tName:        Enabled\n"
                            "\t\tDesignation: http://lv2plug.in/ns/lv2core#enabled\n"
                            "\t\tMinimum:     0.000000\n\t\tMaximum:     1.000000\n\t\tDefault:     1.000000\n"),
            std::string::npos)
      << "On|Off is the host's bypass switch";
  // A scale point line, indented one tab deeper than the port's fields.
  EXPECT_NE(chorus.out.find("\t\t\t1 = \"External Source\"\n"), std::string::npos);

  ToolRun drift = Run({OX_LV2INFO, "urn:orvex:drift"}, ":" + Path("specs"));
  EXPECT_EQ(drift.code, 0) << drift.err;
  EXPECT_NE(drift.out.find("\tName:              Orvex Analogue Drift\n"), std::string::npos) << drift.out;
  EXPECT_NE(drift.out.find("\tClass:             Generator Plugin\n"), std::string::npos);
  // The drift's only audio port comes third, after two controls, as its pins are ordered.
  ExpectAudioPort(drift.out, 2, "drift_out", "OutputPort");
  for (const ControlPort& port : kDriftControls)
    EXPECT_NE(drift.out.find(PortText(port)), std::string::npos) << PortText(port);
  // Fraction labels appear as decimals with two places, whole numbers as they are.
  EXPECT_NE(drift.out.find("\t\t\t0 = \"0.01\"\n"), std::string::npos) << "fractions as decimals";
  EXPECT_NE(drift.out.find("\t\t\t5 = \"0.33\"\n"), std::string::npos);
  EXPECT_NE(drift.out.find("\t\t\t64 = \"64\"\n"), std::string::npos);
}

// The bundle's Turtle against LV2's own vocabulary, as lv2_validate (sord)
// checks it: no error, no warning.
TEST_F(Lv2HostsTest, Lv2validateFindsNothingToReport) {
  const std::string bundle = std::string(OX_LV2_PATH) + "/orvex-modules.lv2/";
  // All five Turtle files of the bundle are checked together, so references between them resolve.
  ToolRun run = Run({"lv2_validate", bundle + "manifest.ttl", bundle + "chorus.ttl", bundle + "drift.ttl",
                     bundle + "chorus-presets.ttl", bundle + "drift-presets.ttl"});
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  // Messages may go to either stream, so both are searched together.
  const std::string all = run.out + run.err;
  EXPECT_NE(all.find("Found 0 errors"), std::string::npos) << all;
  EXPECT_EQ(all.find("warning"), std::string::npos) << all;
}

// lv2apply runs a plug-in one frame at a time; the chorus's output is the
// one oxhost writes at its default block and at blocks of one sample.
TEST_F(Lv2HostsTest, Lv2applyRendersTheChorusAsOxhostDoes) {
  oxtest::WriteAudio(Path("in.wav"), StereoNoise(6000));
  struct Case {
    std::vector<std::string> controls;  // lv2apply's
    std::vector<std::string> settings;  // oxhost's
  };
  // Pin 14 is set by number because its pin name repeats pin 13's Rate2(Hz); in LV2 it is
  // rate2_hz_2.
  const Case cases[] = {
      {{}, {}},
      {{"-c", "wet", "8", "-c", "rate1_hz", "1.2", "-c", "mod1wave", "1", "-c", "spread", "3.5", "-c",
        "predly1_ms", "2.3", "-c", "rate2_hz_2", "2.1"},
       {"--set", "Wet=8", "--set", "Rate1(Hz)=1.2", "--set", "Mod1Wave=Triangle", "--set", "Spread=3.5",
        "--set", "PreDly1(ms)=2.3", "--set", "14=2.1"}},
      {{"-c", "modulation_mode", "1", "-c", "rate1_hz", "3", "-c", "dry", "0"},
       {"--set", "Modulation Mode=External Source", "--set", "Rate1(Hz)=3", "--set", "Dry=0"}},
  };
  for (const Case& c : cases) {
    // settings[1] is the first setting's text, e.g. "Wet=8", naming the case in failures.
    SCOPED_TRACE(c.settings.empty() ? "defaults" : c.settings[1]);
    std::vector<std::string> command = {OX_LV2APPLY, "-i", Path("in.wav"), "-o", Path("lv2apply.wav")};
    command.insert(command.end(), c.controls.begin(), c.controls.end());
    command.push_back("urn:orvex:chorus");
    ToolRun run = Run(command);
    // ASSERT ends the whole test, since without lv2apply's file no comparison can follow.
    ASSERT_EQ(run.code, 0) << run.err;
    const Audio rendered = ReadAudio(Path("lv2apply.wav"));
    // One lv2apply render is compared with oxhost's at two block sizes, so both must agree with
    // it.
    for (const char* block : {"1024", "1"}) {
      SCOPED_TRACE(block);
      std::vector<std::string> args = {"-i", Path("in.wav"), "--block", block};
      args.insert(args.end(), c.settings.begin(), c.settings.end());
      ExpectSameSamples(rendered, Oxhost(OX_CHORUS_LIBRARY, args));
    }
  }
}

// ffmpeg runs its filter a frame of 1024 samples at a time without
// announcing a block length, so the module's block is 1024 as oxhost's.
TEST_F(Lv2HostsTest, FfmpegRendersTheChorusOnAFileAndTheDriftAsASource) {
  oxtest::WriteAudio(Path("in.wav"), StereoNoise(5000));
  ToolRun chorus = Run({OX_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-i", Path("in.wav"),
                        "-af", "lv2=p=urn\\\\:orvex\\\\:chorus:c=wet=9|rate2_hz=4.2|mod2wave=1|voicemix=2",
                        "-c:a", "pcm_f32le", Path("ffmpeg.wav")});
  ASSERT_EQ(chorus.code, 0) << chorus.err;
  ExpectSameSamples(ReadAudio(Path("ffmpeg.wav")),
                    Oxhost(OX_CHORUS_LIBRARY, {"-i", Path("in.wav"), "--set", "Wet=9", "--set", "13=4.2",
                                               "--set", "Mod2Wave=Triangle", "--set", "VoiceMix=2"}));

  // The drift runs as a lavfi source with no input file; d=2 asks for two seconds.
  ToolRun drift =
      Run({OX_FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
           "lv2=p=urn\\\\:orvex\\\\:drift:c=active=1|analogue_drift_depth=10|analogue_drift_rate_s=3|"
           "update_output_rate=2:d=2",
           "-c:a", "pcm_f32le", Path("ffmpeg-drift.wav")});
  ASSERT_EQ(drift.code, 0) << drift.err;
  ExpectSameSamples(
      ReadAudio(Path("ffmpeg-drift.wav")),
      Oxhost(OX_DRIFT_LIBRARY, {"--seconds", "2", "--set", "Active=ON", "--set", "Analogue Drift Depth=10",
                                "--set", "Analogue Drift Rate(s)=1/10", "--set", "Update Output Rate=2"}),
      1023);
}

TEST_F(Lv2HostsTest, Lv2benchRunsBothPlugins) {
  for (const char* uri : {"urn:orvex:chorus", "urn:orvex:drift"}) {
    // Twenty thousand frames in blocks of 1024.
    ToolRun bench = Run({OX_LV2BENCH, "-n", "20000", "-b", "1024", uri});
    EXPECT_EQ(bench.code, 0) << bench.err;
    double seconds = -1.0;
    char printed[64] = {};
    // %63s leaves room in the 64-byte buffer for the terminator; lv2bench's output must begin with
    // a time and then the URI.
    ASSERT_EQ(std::sscanf(bench.out.c_str(), "%lf %63s", &seconds, printed), 2) << bench.out;
    EXPECT_STREQ(printed, uri);
    EXPECT_GE(seconds, 0.0);
  }
}

}  // namespace
