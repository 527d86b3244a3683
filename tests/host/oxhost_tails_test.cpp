// oxhost's tails (the module rings out on silence after the input), empty
// inputs, and the words of its refusals, seen as a user sees them: the
// built tool run as a process, its files read back through libsndfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "oxhost/command_line.h"
#include "oxhost/signal_trace.h"
#include "tests/support/tool_run.h"

namespace {

using oxtest::Audio;
using oxtest::ReadAudio;
using oxtest::ReadText;
using oxtest::ToolRun;
using oxtest::WriteAudio;

// Sample rate of every file written here, so seconds convert to frames by this factor: a 0.5 s
// tail is kRate / 2 = 22050 frames, and 10000 input frames plus that tail give the 32050 samples
// (0.727 s) the first test expects.
constexpr int kRate = 44100;
// Ceiling below which a stretch counts as rung out. Only the automation test demands exactly 0.0,
// where nothing wet is left at all.
constexpr float kQuiet = 1e-6f;  // -120 dBFS

// A stereo tone of `frames` samples that stops at full strength: whatever
// follows its end is the module's own.
Audio Tone(std::size_t frames) {
  // Samples go into frames interleaved, left then right for each frame, so `frames` frames fill 2
  // * frames floats. Tone(0) still carries its channel count and rate and yields a file with no
  // samples.
  Audio audio;
  audio.channels = 2;
  audio.rate = kRate;
  for (std::size_t n = 0; n < frames; ++n) {
    audio.frames.push_back(0.5f * std::sin(0.05f * static_cast<float>(n)));
    audio.frames.push_back(0.4f * std::cos(0.031f * static_cast<float>(n)));
  }
  return audio;
}

// The largest magnitude of every channel from frame `first` up to `end`.
float Peak(const Audio& audio, std::size_t first, std::size_t end) {
  // With an empty range, or one wholly past the file, the loop never runs and the peak stays 0.
  float peak = 0.0f;
  // Indices are in interleaved samples, so frames [first, end) span first * channels up to end *
  // channels. The second bound clips the range at the file's end: Peak(with, kInput, kInput + 200)
  // on stereo reads samples 20000 to 20399.
  for (std::size_t i = first * audio.channels; i < end * audio.channels && i < audio.frames.size(); ++i) {
    peak = std::max(peak, std::fabs(audio.frames[i]));
  }
  return peak;
}

// Exact float comparison of the first `frames` frames, with size() taken as a count of frames as
// the length checks below use it. Differing channel counts, or either file shorter than `frames`,
// give false rather than a read past the end.
bool SameFrames(const Audio& a, const Audio& b, std::size_t frames) {
  return a.channels == b.channels && a.size() >= frames && b.size() >= frames &&
         std::equal(a.frames.begin(), a.frames.begin() + static_cast<std::ptrdiff_t>(frames * a.channels),
                    b.frames.begin());
}

// Each test drives the built OX_HOST_TOOL, so its exit code, stdout and stderr are what a user
// would see.
class OxhostTailsTest : public oxtest::ToolTest {
 protected:
  OxhostTailsTest() : ToolTest(OX_HOST_TOOL) {}

  // The chorus on `input` into `output`, with the extra arguments.
  ToolRun Chorus(const std::string& input, const std::string& output, const std::vector<std::string>& extra) {
    // The extra arguments go after input and output, so a test can append any options, repeated
    // ones included.
    std::vector<std::string> args = {"render", OX_CHORUS_LIBRARY, "-i", Path(input), "-o", Path(output)};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
};

// Renders the same input twice, without and with a 0.5 s tail, so the tailed file can be compared
// with the plain one.
TEST_F(OxhostTailsTest, AFixedTailLengthensTheRenderAndRingsOutAfterTheInput) {
  constexpr std::size_t kInput = 10000;
  WriteAudio(Path("in.wav"), Tone(kInput));
  ToolRun plain = Chorus("in.wav", "plain.wav", {});
  ASSERT_EQ(plain.code, 0) << plain.err;
  ToolRun tailed = Chorus("in.wav", "tailed.wav", {"--tail", "0.5"});
  ASSERT_EQ(tailed.code, 0) << tailed.err;
  // Checked as a prefix only, because the wall time that follows it varies from run to run.
  EXPECT_EQ(tailed.out.rfind("rendered 32050 samples (0.727 s at 44100 Hz, of it a 0.500 s tail) in ", 0), 0u)
      << tailed.out;

  const Audio without = ReadAudio(Path("plain.wav"));
  const Audio with = ReadAudio(Path("tailed.wav"));
  ASSERT_EQ(without.size(), kInput);
  // 10000 input frames plus 22050 tail frames.
  ASSERT_EQ(with.size(), kInput + kRate / 2);
  EXPECT_TRUE(SameFrames(with, without, kInput)) << "the tail leaves the render before it alone, bit for bit";
  // The default delays (5 to 14 ms) still hold the tone when the input ends...
  EXPECT_GT(Peak(with, kInput, kInput + 200), 0.05f);
  // ...and, fed silence, they empty soon after.
  EXPECT_LT(Peak(with, kInput + kRate / 10, with.size()), kQuiet);
}

// The input runs to 40000 frames but --seconds cuts it at 11025. If the tail were fed the rest of
// the input, the tone would continue past 11025 + 4410 and break the quiet check.
TEST_F(OxhostTailsTest, TheTailIsFedSilenceNotTheRestOfALongerInput) {
  WriteAudio(Path("in.wav"), Tone(40000));
  ToolRun run = Chorus("in.wav", "out.wav", {"--seconds", "0.25", "--tail", "0.25"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Audio out = ReadAudio(Path("out.wav"));
  // 0.25 s of input plus 0.25 s of tail: 11025 + 11025.
  ASSERT_EQ(out.size(), 22050u);
  EXPECT_GT(Peak(out, 11025, 11100), 0.05f);
  EXPECT_LT(Peak(out, 11025 + kRate / 10, out.size()), kQuiet);
}

// 8192 is exactly 32 blocks of 256, so the input ends on a block edge.
TEST_F(OxhostTailsTest, AnAutomaticTailEndsAtABlockOnceTheOutputHasStayedQuiet) {
  constexpr std::size_t kInput = 8192;
  constexpr std::size_t kBlock = 256;
  WriteAudio(Path("in.wav"), Tone(kInput));
  ToolRun plain = Chorus("in.wav", "plain.wav", {"--block", "256"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  ToolRun tailed =
      Chorus("in.wav", "auto.wav", {"--block", "256", "--tail", "auto", "--csv", Path("auto.csv")});
  ASSERT_EQ(tailed.code, 0) << tailed.err;

  const Audio with = ReadAudio(Path("auto.wav"));
  const std::size_t quiet = kRate / 2;  // half a second of quiet ends it
  // The auto tail must outlast half a second of quiet after the input: more than 8192 + 22050 =
  // 30242 frames, and fewer than 30242 + 4410.
  ASSERT_GT(with.size(), kInput + quiet);
  EXPECT_LT(with.size(), kInput + quiet + kRate / 10) << "the delays empty within a tenth of a second";
  EXPECT_EQ(with.size() % kBlock, 0u) << "it stops at the end of a block";
  EXPECT_TRUE(SameFrames(with, ReadAudio(Path("plain.wav")), kInput));
  EXPECT_GT(Peak(with, kInput, kInput + 200), 0.05f);
  EXPECT_LT(Peak(with, with.size() - quiet, with.size()), kQuiet) << "it ends on the quiet it waited for";
  EXPECT_GE(Peak(with, with.size() - quiet - kBlock, with.size() - quiet), kQuiet)
      << "and not a block later than it needed";

  // The numbers cover the tail: their closing row is the last sample.
  const std::string csv = ReadText(Path("auto.csv"));
  // Assumes the file ends in a newline: searching back from the character before it finds the
  // newline that ends the second-to-last row, and one past it starts the last row.
  const std::string last_row = csv.substr(csv.rfind('\n', csv.size() - 2) + 1);
  // Rows begin with a sample index and a comma. The last row must name frame size() - 1, so the
  // numbers cover the tail too.
  EXPECT_EQ(last_row.rfind(std::to_string(with.size() - 1) + ",", 0), 0u) << last_row;
}

// Long pre-delays keep the chorus ringing for a tenth of a second after
// the input; a change in the tail still takes effect at its sample.
TEST_F(OxhostTailsTest, AutomationAppliesInTheTail) {
  // 0.25 s of input. With a 0.5 s tail the render is 33075 frames, or 0.75 s.
  constexpr std::size_t kInput = 11025;
  WriteAudio(Path("in.wav"), Tone(kInput));
  const std::vector<std::string> long_delays = {"--set",           "PreDly1(ms)=100", "--set",
                                                "PreDly2(ms)=100", "--tail",          "0.5"};
  std::vector<std::string> muted = long_delays;
  // The change comes at 0.3 s, inside the tail, after the input has ended at 0.25 s.
  muted.insert(muted.end(), {"--at", "0.3", "Wet=0"});
  ToolRun ringing = Chorus("in.wav", "ringing.wav", long_delays);
  ASSERT_EQ(ringing.code, 0) << ringing.err;
  ToolRun cut = Chorus("in.wav", "cut.wav", muted);
  ASSERT_EQ(cut.code, 0) << cut.err;
  const Audio left_ringing = ReadAudio(Path("ringing.wav"));
  const Audio cut_off = ReadAudio(Path("cut.wav"));
  const std::size_t change = 13230;  // 0.3 s
  // Both renders match bit for bit up to the change at frame 13230 (0.3 s times 44100).
  EXPECT_TRUE(SameFrames(cut_off, left_ringing, change));
  // The 100 ms pre-delays carry the input, which ended at frame 11025, to about frame 15435, so
  // the uncut render still sounds after the change.
  EXPECT_GT(Peak(left_ringing, change, change + 2000), 0.05f);
  // After 0.3 s the input is silence and Wet is 0, so every sample must be exactly zero.
  EXPECT_EQ(Peak(cut_off, change, cut_off.size()), 0.0f) << "no wet voices on a silent input: nothing at all";

  // Past the tail a change is refused, naming where the render ends.
  ToolRun beyond = Chorus("in.wav", "x.wav", {"--tail", "0.5", "--at", "0.8", "Wet=0"});
  // Exit code 2 marks a refused command line, as in the refusal tests below.
  EXPECT_EQ(beyond.code, 2);
  EXPECT_EQ(beyond.err, "oxhost: --at 0.8 s lies beyond the end of the render (0.75 s)\n");
  // An automatic tail runs at least until its last change has been made.
  ToolRun late = Chorus("in.wav", "late.wav", {"--tail", "auto", "--at", "2", "Wet=10"});
  ASSERT_EQ(late.code, 0) << late.err;
  // At least 2 s to the change plus the half second of quiet that ends an auto tail: 88200 + 22050
  // frames.
  EXPECT_GE(ReadAudio(Path("late.wav")).size(), static_cast<std::size_t>(2 * kRate + kRate / 2));
}

TEST_F(OxhostTailsTest, AnEmptyInputRendersOnlyWhenATailOrALengthIsGiven) {
  WriteAudio(Path("empty.wav"), Tone(0));
  // Taken after empty.wav exists, so any later difference is a file the refused run left behind.
  const std::set<std::string> before = scratch_.Entries();
  // A tail of 0 is no tail.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--tail", "0"}}) {
    ToolRun refused = Chorus("empty.wav", "out.wav", extra);
    // An empty input exits with 3, not the 2 of a bad command line.
    EXPECT_EQ(refused.code, 3);
    EXPECT_EQ(refused.err, "oxhost: nothing to render: '" + Path("empty.wav") +
                               "' holds no samples; give --tail SECONDS (or auto) to render what the module "
                               "makes after it, or --seconds N for a length\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(scratch_.Entries(), before) << "nothing written, nothing left behind";
  }

  struct Case {
    std::vector<std::string> extra;
    std::size_t frames;
  };
  // Each output is silent from its first frame. The auto case stops after 22050 quiet frames
  // rounded up to the next 100-frame block edge: 22100, which is 221 blocks.
  const Case cases[] = {
      {{"--tail", "0.25"}, 11025},
      {{"--tail", "auto", "--block", "100"}, 22100},  // the half second of quiet, to the end of its block
      {{"--seconds", "0.1"}, 4410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra[0] + " " + c.extra[1]);
    ToolRun run = Chorus("empty.wav", "out.wav", c.extra);
    ASSERT_EQ(run.code, 0) << run.err;
    const Audio out = ReadAudio(Path("out.wav"));
    EXPECT_EQ(out.size(), c.frames);
    // With no input at all the chorus makes nothing, so the peak must be exactly zero.
    EXPECT_EQ(Peak(out, 0, out.size()), 0.0f);
  }
}

TEST_F(OxhostTailsTest, AGeneratorHasNoTailAndBadTailsAreRefused) {
  const std::set<std::string> before = scratch_.Entries();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Added to the --tail parse errors but not to the generator refusal, which carries no usage
  // line.
  const std::string usage = "(usage: oxhost --help, oxhost COMMAND --help)\n";
  const Case cases[] = {
      {{"render", OX_DRIFT_LIBRARY, "--seconds", "1", "--tail", "1", "-o", Path("d.wav")},
       "oxhost: 'Nuvo_Analogue_Drift' takes no audio input, so nothing rings out after it: give the whole "
       "length with --seconds, without --tail\n"},
      {{"render", OX_CHORUS_LIBRARY, "--seconds", "1", "--tail", "long", "-o", Path("c.wav")},
       "oxhost: --tail takes a time in seconds (0 or more) or 'auto', not 'long'\n" + usage},
      {{"render", OX_CHORUS_LIBRARY, "--seconds", "1", "--tail", "-1", "-o", Path("c.wav")},
       "oxhost: --tail takes a time in seconds (0 or more) or 'auto', not '-1'\n" + usage},
  };
  for (const Case& c : cases) {
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, c.err);
    // Refused runs must not create d.wav or c.wav.
    EXPECT_EQ(scratch_.Entries(), before);
  }
}

// Each refusal of a command line names what is wrong and what to give.
TEST_F(OxhostTailsTest, CommandLineRefusalsSayWhatToGive) {
  // A valid input file, so each case fails only on the argument it gets wrong.
  WriteAudio(Path("in.wav"), Tone(100));
  const std::string in = Path("in.wav"), out = Path("out.wav");
  const std::string chorus = OX_CHORUS_LIBRARY;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"render", "-o", out},
       "render needs a MODULE, a module's name or a library's path, as in: oxhost render chorus -i in.wav -o "
       "out.wav"},
      {{"info"}, "info needs a MODULE, a module's name or a library's path, as in: oxhost info chorus"},
      {{"generate", "-o", out},
       "generate needs the SIGNAL to make (pluck-chord), as in: oxhost generate pluck-chord -o chord.wav"},
      {{"render", chorus, "-i", in},
       "render needs an output file, -o FILE, as in: oxhost render chorus -i in.wav -o out.wav"},
      {{"generate", "pluck-chord"},
       "generate needs an output file, -o FILE, as in: oxhost generate pluck-chord -o chord.wav"},
      {{"render", chorus, "-i", in, "-o", out, "--block"}, "--block needs a value after it: --block N"},
      {{"render", chorus, "-i", in, "-o", out, "--at", "1"},
       "--at needs a value after it: --at SECONDS PIN=VALUE"},
      {{"render", chorus, "-i", in, "-o"}, "--output needs a value after it: --output FILE"},
      {{"render", chorus, "-i", in, "-o", out, "-o", Path("b.wav")},
       "--output is given more than once; give it once"},
      {{"render", chorus, "-i", in, "-o", out, "--bogus"},
       "unknown option '--bogus' for render (oxhost render --help lists its options)"},
      {{"render", chorus, "-o", out, "--version"},
       "unknown option '--version' for render (oxhost render --help lists its options)"},
      {{"info", chorus, "extra"},
       "'extra' is not expected: info takes one MODULE and options (a value with spaces needs quotes; oxhost "
       "info --help)"},
      {{"generate", "pluck-chord", "chord", "-o", out},
       "'chord' is not expected: generate takes one SIGNAL and options (a value with spaces needs quotes; "
       "oxhost generate --help)"},
  };
  const std::set<std::string> before = scratch_.Entries();
  for (const Case& c : cases) {
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.code, 2);
    // Every refusal gets the same "oxhost: " prefix and the same usage line, and stdout stays
    // empty. The missing -o value is reported under its long name, --output.
    EXPECT_EQ(run.err, "oxhost: " + c.err + "\n(usage: oxhost --help, oxhost COMMAND --help)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(scratch_.Entries(), before);
  }
}

// An unknown pin is answered with pins that setting could set: no outputs,
// no inputs fed from the file, none that cannot take the value.
TEST_F(OxhostTailsTest, AMisspeltPinIsAnsweredWithPinsThatTakeTheValue) {
  WriteAudio(Path("in.wav"), Tone(100));
  struct Case {
    // true feeds the file through -i, which takes the input pins out of the suggestions. With
    // false, --seconds is given instead, so "In=1" may be answered with 'In L' and 'In R'.
    bool from_file;
    std::string setting;
    std::string closest;
  };
  const Case cases[] = {
      {true, "Ot=1", "'Wet'"},
      {true, "In=1", "'Wet', 'Dry'"},
      {false, "In=1", "'In L', 'In R'"},
      {true, "Wave=Triangle", "'Mod1Wave', 'Mod2Wave', 'Mod3Wave'"},
      {true, "Mode=External Source", "'Modulation Mode'"},
      {true, "Wett=lots", "'Wet'"},  // no pin takes it: the closest of all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::vector<std::string> args = {"render", OX_CHORUS_LIBRARY, "-o", Path("out.wav"), "--set", c.setting};
    const std::vector<std::string> source = c.from_file ? std::vector<std::string>{"-i", Path("in.wav")}
                                                        : std::vector<std::string>{"--seconds", "1"};
    args.insert(args.end(), source.begin(), source.end());
    ToolRun run = Run(args);
    EXPECT_EQ(run.code, 2);
    // The pin name is the part before '=': "Mode=External Source" gives "Mode".
    const std::string name = c.setting.substr(0, c.setting.find('='));
    EXPECT_EQ(run.err,
              "oxhost: no pin named '" + name + "'; the closest: " + c.closest + " (see 'oxhost info')\n");
  }
}

TEST_F(OxhostTailsTest, ARenderTooShortToTimeGivesNoSpeed) {
  struct Case {
    std::string seconds;
    std::string start;
    bool timed;
  };
  // The frame count is seconds times 44100: 0.882 becomes 1 sample and 220.5 becomes 221. Only the
  // 0.5 s render is long enough to end with a speed.
  const Case cases[] = {
      {"0.00002", "rendered 1 sample (2.27e-05 s at 44100 Hz) in ", false},
      {"0.005", "rendered 221 samples (0.005 s at 44100 Hz) in ", false},
      {"0.5", "rendered 22050 samples (0.500 s at 44100 Hz) in ", true},
  };
  for (const Case& c : cases) {
    ToolRun run = Run({"render", OX_DRIFT_LIBRARY, "--seconds", c.seconds, "-o", Path("d.wav")});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << run.out;
    // "x realtime\n" and " wall time\n" are both 11 characters. The size check keeps compare
    // within the string.
    const bool ends_timed =
        run.out.size() > 11 && run.out.compare(run.out.size() - 11, 11, "x realtime\n") == 0;
    EXPECT_EQ(ends_timed, c.timed) << run.out;
    if (!c.timed) {
      EXPECT_EQ(run.out.substr(run.out.size() - 11), " wall time\n") << run.out;
    }
  }
}

TEST(TailOptionTest, ReadsATimeOrAuto) {
  struct Case {
    std::vector<std::string> tail;
    double seconds;
    bool until_quiet;
  };
  // No --tail means 0 s and no auto. The "--tail=2" form is read like "--tail 2". "auto" sets only
  // the flag and leaves the seconds at 0. "0" is a time, not auto.
  const Case cases[] = {{{}, 0.0, false},
                        {{"--tail", "0.5"}, 0.5, false},
                        {{"--tail=2"}, 2.0, false},
                        {{"--tail", "auto"}, 0.0, true},
                        {{"--tail", "0"}, 0.0, false}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "chorus", "-o", "out.wav"};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    orvex::oxhost::Command command;
    std::string error;
    ASSERT_TRUE(orvex::oxhost::ParseCommandLine(args, command, error)) << error;
    EXPECT_EQ(command.tail_seconds, c.seconds);
    EXPECT_EQ(command.tail_until_quiet, c.until_quiet);
  }
}

// A picture's summary made for a length the render outgrows (an automatic
// tail) widens its columns: each still holds the least and greatest value
// of the samples it covers.
TEST(SignalTraceTest, ASummaryWidensWhenTheRenderOutgrowsIt) {
  orvex::oxhost::SignalTrace trace;
  std::string error;
  ASSERT_TRUE(trace.Open("", {"ramp"}, 1000.0, 30, true, error)) << error;
  std::vector<float> ramp(100);
  for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<float>(n);
  // Fed in chunks of 7 samples, the last one of 2 (98 and 99), so widening happens across several
  // Add calls.
  for (std::size_t start = 0; start < ramp.size(); start += 7) {
    const auto count = static_cast<int32_t>(std::min<std::size_t>(7, ramp.size() - start));
    trace.Add({ramp.data() + start}, count);
  }
  ASSERT_EQ(trace.columns(), 30);
  EXPECT_DOUBLE_EQ(trace.seconds(), 0.1);
  // 30 columns of 4 samples cover 120 samples, enough for the 100 given.
  EXPECT_EQ(trace.ColumnStart(1), 4) << "twice widened: 30 columns for 120 samples";
  for (int64_t column = 0; column < trace.columns(); ++column) {
    SCOPED_TRACE(column);
    const int64_t first = trace.ColumnStart(column);
    // The last column has no successor, so its end is taken as its start plus the 4-sample width.
    const int64_t end = column + 1 < trace.columns() ? trace.ColumnStart(column + 1) : first + 4;
    // Columns from 25 on start at 100 or later and hold no samples, so they report NaN.
    if (first >= 100) {
      EXPECT_TRUE(std::isnan(trace.Lowest(column, 0)));
      continue;
    }
    // The ramp's value equals its index, so a column's lowest is its first index and its highest
    // is the last index it covers: column 24 spans 96 to 99.
    EXPECT_EQ(trace.Lowest(column, 0), static_cast<float>(first));
    EXPECT_EQ(trace.Highest(column, 0), static_cast<float>(std::min<int64_t>(end, 100) - 1));
  }
}

}  // namespace
