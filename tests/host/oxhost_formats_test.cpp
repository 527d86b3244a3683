// oxhost's output formats as a user sees them: every container read back
// with libsndfile and sox, refusals by name, standard output into sox and
// ffmpeg, and the dither of 16-bit files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

namespace {

using oxtest::Audio;
using oxtest::ReadAudio;
using oxtest::ReadText;
using oxtest::ShellWord;
using oxtest::ToolRun;

constexpr int kRate = 48000;  // one that every encoder takes, Opus's too

double Rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (float sample : samples) sum += static_cast<double>(sample) * sample;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Floats as sox writes them with -t f32 (the machine's byte order).
std::vector<float> Floats(const std::string& bytes) {
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

bool LibsndfileEncodes(int format) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = kRate;
  info.format = format;
  return sf_format_check(&info) != 0;
}

class OxhostFormatsTest : public oxtest::ToolTest {
 protected:
  OxhostFormatsTest() : ToolTest(OX_HOST_TOOL) {}

  // `command` run by sh, with "OXHOST" standing for the tool as a shell
  // runs it (through the emulator in a cross build).
  ToolRun Shell(const std::string& command) {
    const std::string oxhost = oxtest::ShellCommand({OX_HOST_TOOL}) + " ";
    std::string expanded = command;
    for (std::size_t at; (at = expanded.find("OXHOST")) != std::string::npos;)
      expanded.replace(at, 6, oxhost);
    return oxtest::RunTool({"sh", "-c", expanded}, scratch_);
  }

  bool Has(const std::string& program) {
    return oxtest::RunTool({"sh", "-c", "command -v " + program}, scratch_).code == 0;
  }

  // The chorus passing its input through unchanged (no wet signal, the dry
  // one at 1.0), so that what a file holds can be compared with the input.
  std::vector<std::string> PassThrough(const std::string& input) {
    return {"render", OX_CHORUS_LIBRARY, "-i", input, "--set", "Wet=0", "--set", "Dry=10"};
  }

  // The plucked chord, stereo (the chorus feeds its mono input to both
  // sides), as a float WAV file at kRate, and its samples.
  Audio Chord() {
    const ToolRun chord = Run({"generate", "pluck-chord", "-o", Path("chord.wav"), "--seconds", "1", "--rate",
                               std::to_string(kRate)});
    EXPECT_EQ(chord.code, 0) << chord.err;
    std::vector<std::string> args = PassThrough(Path("chord.wav"));
    args.insert(args.end(), {"-o", Path("reference.wav")});
    const ToolRun reference = Run(args);
    EXPECT_EQ(reference.code, 0) << reference.err;
    return ReadAudio(Path("reference.wav"));
  }
};

// Every container oxhost writes holds the render's channels, rate and
// length, in libsndfile's reading and sox's, and the same bytes each time.
// Lossless files hold the samples within their format's step (16 bits:
// rounding and the ±1 step of the dither); lossy ones are no silence.
TEST_F(OxhostFormatsTest, EveryContainerRoundTripsThroughLibsndfileAndSox) {
  const Audio reference = Chord();
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(kRate));
  enum class Sox { kValues, kLength, kLongerLength, kNone };  // what sox reads exactly
  struct Case {
    std::string name;
    std::string format;  // --format, "" for the default
    double step;         // the largest difference from the input; < 0: lossy
    Sox sox;
    int needs = 0;  // a libsndfile format that may be missing
  };
  const double step16 = 1.5 / 32768 + 1e-9, step24 = 0.5 / 8388608 + 1e-9, step32 = 1e-7;
  const Case cases[] = {
      {"out.wav", "", 0.0, Sox::kValues},
      {"out-16.wav", "16", step16, Sox::kValues},
      {"out-24.wav", "24", step24, Sox::kValues},
      {"out-32.wav", "32", step32, Sox::kValues},
      {"out.rf64", "24", step24, Sox::kLength},
      {"out.w64", "", 0.0, Sox::kLength},
      {"out-16.w64", "16", step16, Sox::kValues},
      {"out.flac", "", step24, Sox::kValues},
      {"out-16.flac", "16", step16, Sox::kValues},
      {"out.aiff", "", 0.0, Sox::kValues},
      {"out-24.aif", "24", step24, Sox::kValues},
      {"out.caf", "", 0.0, Sox::kLength},
      {"out-16.caf", "16", step16, Sox::kValues},
      {"out.au", "", 0.0, Sox::kValues},
      {"out-24.snd", "24", step24, Sox::kValues},
      {"out.ogg", "", -1.0, Sox::kLength},
      {"out.oga", "", -1.0, Sox::kLength},
      {"out.opus", "", -1.0, Sox::kNone, SF_FORMAT_OGG | SF_FORMAT_OPUS},
      {"out.mp3", "", -1.0, Sox::kLongerLength, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  const bool sox = Has("sox");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.format);
    if (c.needs != 0 && !LibsndfileEncodes(c.needs)) continue;
    std::vector<std::string> contents;
    for (const std::string run_name : {"first-", "second-"}) {
      std::vector<std::string> args = PassThrough(Path("chord.wav"));
      args.insert(args.end(), {"-o", Path(run_name + c.name)});
      if (!c.format.empty()) args.insert(args.end(), {"--format", c.format});
      const ToolRun run = Run(args);
      ASSERT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(run.err, "");
      contents.push_back(ReadText(Path(run_name + c.name)));
    }
    EXPECT_EQ(contents[0], contents[1]) << "two renders of one command write the same bytes";
    const std::string path = Path("first-" + c.name);
    const Audio out = ReadAudio(path);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.rate, kRate);
    ASSERT_EQ(out.size(), reference.size());
    if (c.step >= 0.0) {
      double largest = 0.0;
      for (std::size_t i = 0; i < out.frames.size(); ++i) {
        largest = std::max(largest, std::fabs(static_cast<double>(out.frames[i]) - reference.frames[i]));
      }
      EXPECT_LE(largest, c.step);
    } else {
      EXPECT_NEAR(Rms(out.frames), Rms(reference.frames), 0.25 * Rms(reference.frames));
    }
    if (!sox || c.sox == Sox::kNone) continue;
    const ToolRun info = oxtest::RunTool({"sox", "--i", path}, scratch_);
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("Channels       : 2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample Rate    : 48000\n"), std::string::npos) << info.out;
    const ToolRun decoded = oxtest::RunTool({"sox", path, "-t", "f32", "-"}, scratch_);
    ASSERT_EQ(decoded.code, 0) << decoded.err;
    const std::vector<float> samples = Floats(decoded.out);
    if (c.sox == Sox::kLongerLength) {
      // An MP3 decoder that ignores the encoder's delay and padding.
      EXPECT_GE(samples.size(), reference.frames.size());
      EXPECT_LE(samples.size(), reference.frames.size() + 2 * 2 * 1152 * 2);
    } else {
      EXPECT_EQ(samples.size(), reference.frames.size());
    }
    if (c.sox == Sox::kValues && samples.size() == out.frames.size()) {
      for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], out.frames[i], 1e-7) << i;
    }
    if (c.name.find(".wav") != std::string::npos) {
      EXPECT_EQ(info.err + decoded.err, "") << "sox reads a WAV file without a warning";
    }
  }
}

// A type oxhost does not write is refused by its name before any work, with
// what it does write, and nothing is left behind; so are combinations a
// format cannot hold.
TEST_F(OxhostFormatsTest, WhatCannotBeWrittenIsRefusedPlainly) {
  oxtest::WriteAudio(Path("in.wav"), Audio{2, 44100, std::vector<float>(2000, 0.25f)});
  struct Case {
    std::string output;
    std::vector<std::string> extra;
    int code;
    std::string message;
  };
  const std::string in = Path("in.wav");
  const Case cases[] = {
      {"out.xyz",
       {},
       3,
       "oxhost: unsupported output file type '.xyz' of '" + Path("out.xyz") + "' (oxhost writes .wav, .rf64"},
      {"out", {}, 3, "oxhost: unsupported output file type (no extension) of '" + Path("out") + "'"},
      {"out.wav", {"--type", "xyz"}, 3, "oxhost: unknown --type 'xyz' (oxhost writes wav, rf64, w64, flac"},
      {"out.ogg",
       {"--format", "16"},
       3,
       "oxhost: '" + Path("out.ogg") +
           "' is Ogg Vorbis, which is encoded from float samples and takes no --format"},
      {"out.opus",
       {},
       3,
       "oxhost: cannot write '" + Path("out.opus") +
           "': Opus encodes at 8000, 12000, 16000, 24000 or 48000 Hz, not 44100 (oxhost does not resample)"},
      {"out.flac",
       {"--format", "32"},
       3,
       "cannot hold 2 channels of 32-bit samples at 44100 Hz (a FLAC file"},
      {"-", {}, 2, "oxhost: -o - writes to standard output: give its type with --type (wav, rf64, flac, au"},
  };
  const std::set<std::string> before = scratch_.Entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> args = {
        "render", OX_CHORUS_LIBRARY, "-i", in, "-o", c.output == "-" ? c.output : Path(c.output)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err.rfind("oxhost: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(scratch_.Entries(), before) << "nothing written, nothing left behind";
  }
  const ToolRun caf = Shell("OXHOST render " + ShellWord(OX_CHORUS_LIBRARY) + " -i " + ShellWord(in) +
                            " -o - --type caf | cat > /dev/null");
  EXPECT_EQ(
      caf.err.rfind("oxhost: cannot write standard output: a CAF file is completed after its samples", 0), 0u)
      << caf.err;
}

// -o - with a type writes the audio to standard output and what it says to
// stderr. A WAV stream's header holds the sizes of the render's known
// length: its bytes are those of the file, and sox and ffmpeg read every
// sample from a pipe. --csv and --plot are written as files beside it.
TEST_F(OxhostFormatsTest, StandardOutputCarriesTheAudioIntoSoxAndFfmpeg) {
  const std::string drift = ShellWord(OX_DRIFT_LIBRARY);
  const std::string render = "OXHOST render " + drift + " --seconds 0.500022676 --set Active=ON";
  struct Same {
    std::string type;
    std::string format;
  };
  // Mono 24-bit with an odd number of frames ends in a pad byte.
  const Same cases[] = {{"wav", ""}, {"wav", "16"}, {"wav", "24"}, {"rf64", ""}, {"rf64", "24"}};
  for (const Same& c : cases) {
    SCOPED_TRACE(c.type + " " + c.format);
    const std::string format = c.format.empty() ? "" : " --format " + c.format;
    const ToolRun file = Shell(render + " -o " + ShellWord(Path("file." + c.type)) + format);
    ASSERT_EQ(file.code, 0) << file.err;
    const ToolRun piped =
        Shell(render + " -o - --type " + c.type + format + " | cat > " + ShellWord(Path("piped")));
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err.rfind("rendered 22051 samples", 0), 0u) << piped.err;
    EXPECT_EQ(ReadText(Path("piped")), ReadText(Path("file." + c.type)));
  }
  if (!Has("sox")) GTEST_SKIP() << "sox is not installed";
  const std::string chorus = "OXHOST render " + ShellWord(OX_CHORUS_LIBRARY) + " --seconds 1.5 --rate 48000";
  const ToolRun sox =
      Shell(chorus + " -o - --type wav --csv " + ShellWord(Path("trace.csv")) + " | sox -t wav - " +
            ShellWord(Path("out.flac")) + " && sox --i -s " + ShellWord(Path("out.flac")));
  ASSERT_EQ(sox.code, 0) << sox.err;
  EXPECT_EQ(sox.out, "72000\n");
  EXPECT_EQ(sox.err.rfind("rendered 72000 samples", 0), 0u) << sox.err;
  EXPECT_EQ(ReadText(Path("trace.csv")).rfind("sample,seconds,Out L,Out R\n", 0), 0u);
  if (!Has("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  for (const std::string type : {"wav", "flac", "au"}) {
    SCOPED_TRACE(type);
    const ToolRun ffmpeg = Shell(chorus + " -o - --type " + type +
                                 " 2>/dev/null | ffmpeg -loglevel error -i - -f f32le - | wc -c");
    ASSERT_EQ(ffmpeg.code, 0) << ffmpeg.err;
    EXPECT_EQ(std::atol(ffmpeg.out.c_str()), 72000 * 2 * 4);
  }
}

// A standard output that cannot take the audio fails the render: a full
// device with a message, a reader that went away without success.
TEST_F(OxhostFormatsTest, AFailedWriteToStandardOutputFailsTheRender) {
  const std::string render = "OXHOST render " + ShellWord(OX_DRIFT_LIBRARY) + " --seconds 20 -o - --type ";
  for (const std::string type : {"wav", "flac"}) {
    SCOPED_TRACE(type);
    const ToolRun full = Shell(render + type + " > /dev/full");
    EXPECT_EQ(full.code, 3);
    EXPECT_NE(full.err.find("oxhost: cannot write standard output: "), std::string::npos) << full.err;
    EXPECT_EQ(full.err.find("rendered"), std::string::npos) << full.err;
    Shell("(" + render + type + "; echo $? > " + ShellWord(Path("status")) + ") | head -c 100 > /dev/null");
    EXPECT_NE(ReadText(Path("status")), "0\n");
  }
}

// A tail that rings out until silence has no length before it ends: a WAV
// stream, whose header gives its length first, is refused before any
// output; a type written as it comes carries the whole render, tail and all.
TEST_F(OxhostFormatsTest, AnAutomaticTailStreamsOnlyATypeThatNeedsNoLengthFirst) {
  Chord();
  const std::string render = "OXHOST render " + ShellWord(OX_CHORUS_LIBRARY) + " -i " + ShellWord(Path("chord.wav")) +
                             " --tail auto";
  for (const std::string type : {"wav", "rf64"}) {
    SCOPED_TRACE(type);
    const ToolRun refused = Shell(render + " -o - --type " + type + " > " + ShellWord(Path("stream")));
    EXPECT_EQ(refused.code, 3);
    EXPECT_NE(refused.err.find("stream gives its length first, and --tail auto ends only when the output falls "
                               "quiet; give --tail SECONDS"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadText(Path("stream")), "");
  }
  const ToolRun file = Shell(render + " -o " + ShellWord(Path("file.wav")));
  ASSERT_EQ(file.code, 0) << file.err;
  const std::size_t frames = ReadAudio(Path("file.wav")).size();
  EXPECT_GT(frames, static_cast<std::size_t>(kRate)) << "the chord and its tail";
  const ToolRun streamed = Shell(render + " -o - --type flac > " + ShellWord(Path("streamed.flac")));
  ASSERT_EQ(streamed.code, 0) << streamed.err;
  EXPECT_EQ(ReadAudio(Path("streamed.flac")).size(), frames);
}

// A sine at -110 dBFS is a tenth of a 16-bit step: rounded alone it is
// silence. TPDF dither of ±1 step makes each sample round(x + d), with d
// triangular on (-1, 1): for x near 0 a sample is ±1 with probability
// P(|d| > 1/2) = 1/4, so the output has an RMS of 1/2 step around a mean
// of 0 (the dither's own RMS, 1/sqrt(6) = 0.41 step, plus the rounding's).
TEST_F(OxhostFormatsTest, SixteenBitsAreDitheredUnlessAskedNotAndWiderFormatsAreNot) {
  const double amplitude = std::pow(10.0, -110.0 / 20.0);
  Audio sine{1, 44100, {}};
  for (int n = 0; n < 88200; ++n) sine.frames.push_back(static_cast<float>(amplitude * std::sin(0.05 * n)));
  oxtest::WriteAudio(Path("sine.wav"), sine);
  const auto render = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = PassThrough(Path("sine.wav"));
    args.insert(args.end(), {"-o", Path(name)});
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.code, 0) << run.err;
    return ReadAudio(Path(name));
  };
  for (const std::string name : {"16.wav", "16.flac", "16.aiff"}) {
    SCOPED_TRACE(name);
    const Audio plain = render("plain-" + name, {"--format", "16", "--no-dither"});
    ASSERT_EQ(plain.frames.size(), 2 * sine.frames.size());
    EXPECT_EQ(Rms(plain.frames), 0.0) << "without dither the sine rounds to silence";
    const Audio dithered = render(name, {"--format", "16"});
    ASSERT_EQ(dithered.frames.size(), plain.frames.size());
    double sum = 0.0;
    for (float sample : dithered.frames) {
      const double steps = sample * 32768.0;
      ASSERT_EQ(steps, std::round(steps));
      ASSERT_LE(std::fabs(steps), 1.0);
      sum += steps;
    }
    EXPECT_NEAR(Rms(dithered.frames) * 32768.0, 0.5, 0.02);
    EXPECT_NEAR(sum / static_cast<double>(dithered.frames.size()), 0.0, 0.02);
    render("again-" + name, {"--format", "16"});
    EXPECT_EQ(ReadText(Path(name)), ReadText(Path("again-" + name)));
  }
  // 24 bits: the nearest step to every sample (either at a tie); float: the
  // samples as they are.
  const Audio wide = render("24.wav", {"--format", "24"});
  const Audio exact = render("float.wav", {});
  ASSERT_EQ(wide.frames.size(), 2 * sine.frames.size());
  ASSERT_EQ(exact.frames.size(), wide.frames.size());
  for (std::size_t i = 0; i < wide.frames.size(); ++i) {
    const float in = sine.frames[i / 2];
    const double steps = wide.frames[i] * 8388608.0;
    ASSERT_EQ(steps, std::round(steps)) << i;
    ASSERT_LE(std::fabs(steps - in * 8388608.0), 0.5) << i;
    ASSERT_EQ(exact.frames[i], in) << i;
  }
}

}  // namespace
