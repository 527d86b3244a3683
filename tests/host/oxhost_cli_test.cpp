// The oxhost tool end to end: its info output, renders compared with results
// computed here, automation at its sample, and every error path with its
// exit code and nothing left at the output path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "presets/module_presets.h"
#include "tests/host/drift_model.h"
#include "tests/support/tool_run.h"

// This is the POSIX process environment; Start appends it after the variables a test adds, so the
// spawned tool inherits everything else.
extern char** environ;

namespace {

using oxtest::Audio;
using oxtest::ReadAudio;
using oxtest::ReadText;
using oxtest::ShellWord;
using oxtest::ToolRun;
using oxtest::WriteAudio;

// The test signal is a pure function of the frame index. Expected outputs can then be recomputed
// for any sample n without keeping the input around.
float Left(std::size_t n) {
  return 0.5f * std::sin(0.01f * static_cast<float>(n));
}
// The right channel uses a different frequency and a -0.1 offset from the left. A render that
// swapped or mixed up the channels fails the per-sample checks.
float Right(std::size_t n) {
  return 0.3f * std::cos(0.037f * static_cast<float>(n)) - 0.1f;
}

// Frames are interleaved: channel 0 is Left(n), channel 1 is Right(n), and any further channels
// are 0. A mono signal holds only Left(n), and Signal(3, ...) gives the three-channel file that
// the refusal test needs.
Audio Signal(int channels, int rate, std::size_t frames) {
  Audio audio;
  audio.channels = channels;
  audio.rate = rate;
  for (std::size_t n = 0; n < frames; ++n) {
    audio.frames.push_back(Left(n));
    if (channels > 1) audio.frames.push_back(Right(n));
    for (int c = 2; c < channels; ++c) audio.frames.push_back(0.0f);
  }
  return audio;
}

// How the tool's standard output is connected.
enum class Stdout { kFile, kBrokenPipe, kClosed, kFull };
// These options cover what Run and Start cannot express with a plain argument list: extra
// environment variables and how the child's standard output is wired.
struct RunOptions {
  // Start puts these entries into envp ahead of the inherited environment and also passes them to
  // ToolCommand.
  std::vector<std::string> environment;  // "NAME=value", added to this program's
  Stdout stdout_kind = Stdout::kFile;
};

// The fixture runs the tool through posix_spawn, so each test controls the child's environment and
// standard output. Snapshot records the scratch folder's full contents, letting a test check that
// nothing was touched or left behind.
class OxhostTest : public oxtest::ToolTest {
 protected:
  OxhostTest() : ToolTest(OX_HOST_TOOL) {}
  // Subfolders a test made go with their files; the scratch folder removes
  // the files at its top.
  void TearDown() override {
    // symlink_status keeps a link to a folder from counting as a folder, so only real subfolders
    // are removed here. Links and plain files are left to the scratch folder's own cleanup.
    for (const std::string& name : Entries()) {
      if (std::filesystem::is_directory(std::filesystem::symlink_status(Path(name)))) {
        std::filesystem::remove_all(Path(name));
      }
    }
  }

  // These are the names at the top of the scratch folder. Tests compare them before and after a
  // run to prove that no output or staging file remains.
  std::set<std::string> Entries() const { return scratch_.Entries(); }

  // Starts the tool with variables added to its environment and its standard
  // output connected as asked; Finish waits for it.
  pid_t Start(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> all = {OX_HOST_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    // The full command, tool path included, is passed through ToolCommand together with the added
    // variables. argv is then built from whatever that returns.
    all = oxtest::ToolCommand(all, options.environment);
    std::vector<char*> argv;
    // The pointers point into the strings of `all`. These stay alive and unmoved until Start
    // returns, which is after posix_spawn has copied them.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The entries are copied because data() must give non-const char*, and options is const.
    std::vector<std::string> variables = options.environment;
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable) envp.push_back(*variable);
    envp.push_back(nullptr);
    // The child's stdout and stderr go to dot-files in the scratch folder. Finish reads both and
    // deletes them.
    const std::string out_path = Path(".stdout"), err_path = Path(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The -1 markers let the close after the spawn act only when a pipe was actually made.
    int pipe_ends[2] = {-1, -1};
    if (options.stdout_kind == Stdout::kFile) {
      // For the normal case, stdout is opened fresh and truncated, so Finish reads only this run's
      // output.
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (options.stdout_kind == Stdout::kBrokenPipe) {
      // A pipe whose reader is gone before the tool starts: closing it only
      // after the spawn would let a quick tool write into the pipe first.
      EXPECT_EQ(pipe(pipe_ends), 0);
      close(pipe_ends[0]);
      // In the child, the pipe's write end becomes stdout, and the original descriptor is closed
      // so stdout is the pipe's only writer there.
      posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    } else if (options.stdout_kind == Stdout::kFull) {
      // Writes to /dev/full fail with ENOSPC, which is what the tests expect as "No space left on
      // device".
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    } else {
      // For kClosed, the child starts with descriptor 1 not open at all.
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    }
    // stderr always goes to a file, whatever stdout is connected to, so error messages can be
    // compared in every mode.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    // posix_spawn takes argv[0] as a path and does not search PATH, so the command's first word
    // must name the program's file.
    int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end so that only the child holds the pipe.
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    EXPECT_EQ(started, 0);
    // On a failed spawn, -1 is returned, and Finish turns it into a default ToolRun without
    // waiting.
    return started == 0 ? child : -1;
  }

  ToolRun Finish(pid_t child) {
    ToolRun run;
    if (child < 0) return run;
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // The code follows a shell's rule: the exit status, or 128 plus the signal number for a child
    // killed by a signal. For example, death by SIGPIPE is reported as 128 + SIGPIPE.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::string out_path = Path(".stdout"), err_path = Path(".stderr");
    run.out = ReadText(out_path);
    run.err = ReadText(err_path);
    // The capture files are removed so that Entries and Snapshot after the run see only what the
    // tool itself left.
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return run;
  }

  using ToolTest::Run;
  // This overload adds RunOptions. The using-declaration above keeps the base class's Run(args)
  // visible, since declaring a Run here would otherwise hide it.
  ToolRun Run(const std::vector<std::string>& args, const RunOptions& options) {
    return Finish(Start(args, options));
  }

  // Every entry of the folder with what it holds: a file's bytes, a link's
  // target, a subfolder's entries.
  std::map<std::string, std::string> Snapshot(const std::string& folder = "") const {
    // Keys are relative paths, with "/" for entries in subfolders. Links are recorded as their
    // target text and never followed. Comparing two snapshots therefore catches changed bytes, a
    // new staging file in any folder, or a link replaced by a file.
    std::map<std::string, std::string> entries;
    // An empty folder argument means the scratch folder itself; recursive calls pass the
    // subfolder's full path.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? scratch_.path() : folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_symlink()) {
        entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        for (const auto& [inner, content] : Snapshot(entry.path().string()))
          entries[name + "/" + inner] = content;
      } else {
        entries[name] = ReadText(entry.path().string());
      }
    }
    return entries;
  }
};

// Each expected line must appear whole, followed by a newline, somewhere in the info output, so
// the column spacing is checked too. The chorus shows the generation-1 layout, and the drift adds
// id, flags and about lines.
TEST_F(OxhostTest, InfoShowsIdentityAndPinTable) {
  struct Case {
    const char* library;
    std::vector<std::string> lines;
  };
  // Ranges and choices in words, with the unit the pin's name gives.
  const Case cases[] = {
      {OX_CHORUS_LIBRARY,
       {"module      Zarn_Chorus 1.3", "generation  1 (export main)", "pins        20",
        "  0   in   sample   In L                    0             file in",
        "  3   out  sample   Out R                   -             file out",
        "  4   in   sample   PreDly1(ms)             10                      0 to 100 ms",
        "  9   in   sample   Wet                     6                       any number",
        "  14  in   sample   Rate2(Hz)               0.34                    0.1 to 5 Hz",
        "  18  in   choice   On|Off                  ON                      ON, OFF",
        "  19  in   choice   Modulation Mode         Internal LFO            Internal LFO, External Source"}},
      {OX_DRIFT_LIBRARY,
       {"module      Nuvo_Analogue_Drift", "id          Analogue_Drift_Emulation_Nuvo2006",
        "flags       0x8C0", "about       Analogue Drift Emulation", "pins        5",
        "  1   in   choice   Analogue Drift Rate(s)  4                       "
        "1/100, 1/50, 1/25, 1/10, 1/5, 1/3, 1/2, 1, 2, 3, 4, 6, 10, 20, 40 s",
        "  2   out  sample   Drift.Out               -             file out",
        "  3   in   choice   Active                  OFF                     OFF, ON",
        "  4   in   choice   Update Output Rate      4                       1, 2, 4, 8, 16, 32, 64"}},
  };
  // SCOPED_TRACE names the library, so a missing line says which module's table it came from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    ToolRun run = Run({"info", c.library});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line;
  }
}

// A bare number on a choice pin whose labels are numbers reads two ways: a
// label comes first ("4" is 4 s), else the choice's number ("5" is choice 5,
// 1/3 s, there being no 5 s). Either way a warning names both readings, and
// the render is the one the warning says; a label with its unit, or one that
// is no number, is taken quietly.
TEST_F(OxhostTest, ABareNumberThatReadsTwoWaysOnAChoicePinIsWarnedAbout) {
  // Each render differs only in the rate's text and its output name. Returning stderr lets the
  // warning be compared, and the files let the two readings be compared by their bytes.
  const auto render = [&](const std::string& rate, const std::string& name) {
    ToolRun run =
        Run({"render", OX_DRIFT_LIBRARY, "-o", Path(name), "--seconds", "3", "--block", "64", "--set",
             "Active=ON", "--set", "Analogue Drift Depth=10", "--set", "Analogue Drift Rate(s)=" + rate});
    EXPECT_EQ(run.code, 0) << run.err;
    return run.err;
  };
  // "4" matches the label "4" (seconds), so the label wins. Choice numbers count from 0: in the
  // info list, index 4 is 1/5 and index 5 is 1/3, which is what the two warnings name.
  EXPECT_EQ(
      render("4", "four.wav"),
      "oxhost: warning: pin 1 'Analogue Drift Rate(s)': 4 is taken as the choice 4 s, not as choice number 4 "
      "(1/5 s); write \"4 s\" or \"1/5 s\" to say which\n");
  EXPECT_EQ(render("4 s", "four-seconds.wav"), "");
  // Identical bytes show that the bare "4" rendered exactly as the explicit "4 s".
  EXPECT_EQ(ReadText(Path("four.wav")), ReadText(Path("four-seconds.wav")));
  EXPECT_EQ(
      render("5", "five.wav"),
      "oxhost: warning: pin 1 'Analogue Drift Rate(s)': 5 is taken as choice number 5, 1/3 s, not as 5 s "
      "(no choice is 5 s); write \"1/3 s\" to say so\n");
  EXPECT_EQ(render("1/3", "third.wav"), "");
  EXPECT_EQ(ReadText(Path("five.wav")), ReadText(Path("third.wav")));
  // The two readings really render differently, so the byte comparisons above can tell which
  // reading was taken.
  EXPECT_NE(ReadText(Path("five.wav")), ReadText(Path("four.wav")));
  // One reading only: a label that is its own number, and labels that are words.
  ToolRun same = Run(
      {"render", OX_DRIFT_LIBRARY, "-o", Path("x.wav"), "--seconds", "0.1", "--set", "Update Output Rate=4"});
  EXPECT_EQ(same.code, 0);
  EXPECT_EQ(same.err, "");
  WriteAudio(Path("in.wav"), Signal(2, 44100, 1000));
  // Mod1Wave's labels are words, so "1" can only be a choice number and is taken without a word.
  ToolRun words =
      Run({"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"), "-o", Path("y.wav"), "--set", "Mod1Wave=1"});
  EXPECT_EQ(words.code, 0);
  EXPECT_EQ(words.err, "");
}

// All delays 0 and Spread 0: Out L = In L * ((mix + 1) * Wet + Dry),
// Out R = In R * ((2 - mix) * Wet + Dry); a mono file feeds both inputs.
TEST_F(OxhostTest, ChorusRenderFollowsTheZeroDelayFormulaForStereoAndMonoInput) {
  // Delays and Spread are set to 0, mixing pin names and pin numbers. VoiceMix=2 gives a mix of
  // 0.2, so the gains are 1.2 and 1.8. The defaults Wet 6 and Dry 8 act as 0.6 and 0.8, which
  // gives 1.2 × 0.6 + 0.8 = 1.52 on the left and 1.8 × 0.6 + 0.8 = 1.88 on the right.
  const std::vector<std::string> zero_delays = {
      "--set", "PreDly1(ms)=0", "--set", "4=0",      "--set", "PreDly2(ms)=0", "--set",   "MaxDelay1(ms)=0",
      "--set", "7=0",           "--set", "Spread=0", "--set", "VoiceMix=2",    "--block", "256"};
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    // The loop runs first in stereo, then in mono. In mono the output must still have two
    // channels, with Left(n) feeding both formulas.
    WriteAudio(Path("in.wav"), Signal(channels, 48000, 3000));
    std::vector<std::string> args = {"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"),
                                     "-o",     Path("out.wav")};
    args.insert(args.end(), zero_delays.begin(), zero_delays.end());
    ToolRun run = Run(args);
    ASSERT_EQ(run.code, 0) << run.err;
    // At 48000 Hz, 3000 frames last 0.0625 s, which the summary prints to three decimals as 0.062.
    // The throughput figure follows and is only checked for its "x realtime" ending.
    EXPECT_EQ(run.out.rfind("rendered 3000 samples (0.062 s at 48000 Hz) in ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("x realtime\n"), std::string::npos) << run.out;
    Audio out = ReadAudio(Path("out.wav"));
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.rate, 48000);
    ASSERT_EQ(out.size(), 3000u);
    for (std::size_t n = 0; n < out.size(); ++n) {
      const double right = channels == 2 ? Right(n) : Left(n);
      ASSERT_NEAR(out.At(n, 0), Left(n) * (1.2 * 0.6 + 0.8), 1e-6) << n;
      ASSERT_NEAR(out.At(n, 1), right * (1.8 * 0.6 + 0.8), 1e-6) << n;
    }
  }
}

// The files are read and written a chunk at a time beside the processing:
// over many chunks, with a last one cut short and the input running out
// within one, every sample still meets its input sample.
TEST_F(OxhostTest, ALongRenderKeepsEverySampleInItsPlaceAcrossChunks) {
  // At 48000 Hz, 2.50002 s is 120000.96 frames, and the render makes 120001. The 100003 input
  // frames end partway through a 1000-frame block, so the tail after the input is rendered from
  // silence.
  const std::size_t input_frames = 100003, rendered = 120001;
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    WriteAudio(Path("in.wav"), Signal(channels, 48000, input_frames));
    ToolRun run = Run({"render",    OX_CHORUS_LIBRARY,
                       "-i",        Path("in.wav"),
                       "-o",        Path("out.wav"),
                       "--seconds", "2.50002",
                       "--block",   "1000",
                       "--set",     "4=0",
                       "--set",     "5=0",
                       "--set",     "6=0",
                       "--set",     "7=0",
                       "--set",     "Spread=0",
                       "--set",     "VoiceMix=2"});
    ASSERT_EQ(run.code, 0) << run.err;
    Audio out = ReadAudio(Path("out.wav"));
    ASSERT_EQ(out.size(), rendered);
    for (std::size_t n = 0; n < out.size(); ++n) {
      // From frame 100003 on there is no input, so both channels must be 0 there.
      const double left = n < input_frames ? Left(n) : 0.0;
      const double right = n >= input_frames ? 0.0 : channels == 2 ? Right(n) : Left(n);
      ASSERT_NEAR(out.At(n, 0), left * (1.2 * 0.6 + 0.8), 1e-6) << n;
      ASSERT_NEAR(out.At(n, 1), right * (1.8 * 0.6 + 0.8), 1e-6) << n;
    }
  }
}

// At 40000 Hz, 0.0125 s is sample 500 (block 1, offset 244 in blocks of 256), and 0.0275 s is
// sample 1100 (block 4, offset 76). Each change must land at its exact sample, not at a block
// edge.
TEST_F(OxhostTest, ChorusAutomationTakesEffectAtItsSample) {
  WriteAudio(Path("in.wav"), Signal(2, 40000, 2000));
  // At 40000 Hz: Wet to 0 at sample 500, OFF (bypass) at sample 1100; both inside blocks of 256.
  ToolRun run = Run({"render",  OX_CHORUS_LIBRARY,
                     "-i",      Path("in.wav"),
                     "-o",      Path("out.wav"),
                     "--block", "256",
                     "--set",   "4=0",
                     "--set",   "5=0",
                     "--set",   "6=0",
                     "--set",   "7=0",
                     "--set",   "Spread=0",
                     "--at",    "0.0125",
                     "Wet=0",   "--at",
                     "0.0275",  "18=OFF"});
  ASSERT_EQ(run.code, 0) << run.err;
  Audio out = ReadAudio(Path("out.wav"));
  ASSERT_EQ(out.size(), 2000u);
  for (std::size_t n = 0; n < out.size(); ++n) {
    SCOPED_TRACE(n);
    // From sample 1100, OFF bypasses the effect: the output must equal the input exactly, not just
    // within a tolerance.
    if (n >= 1100) {
      ASSERT_EQ(out.At(n, 0), Left(n));
      ASSERT_EQ(out.At(n, 1), Right(n));
    } else {
      // VoiceMix is left at its default here, and both channels use the gain 1.5 × Wet + Dry. Once
      // Wet is 0 from sample 500, only Dry's 0.8 remains.
      const double wet = n < 500 ? 0.6 : 0.0;
      ASSERT_NEAR(out.At(n, 0), Left(n) * (1.5 * wet + 0.8), 1e-6);
      ASSERT_NEAR(out.At(n, 1), Right(n) * (1.5 * wet + 0.8), 1e-6);
    }
  }
}

TEST_F(OxhostTest, DriftRenderFollowsTheGeneratorStopsAtItsSampleAndIsTracedAndPlotted) {
  const int rate = 44100, block = 1024;
  // 9.002789 s × 44100 Hz is 397022.99, so the --at time lands on sample 9 × 44100 + 123 = 397023.
  const std::size_t off = 9 * 44100 + 123;  // Active OFF at 9 s
  ToolRun run = Run({"render", OX_DRIFT_LIBRARY, "-o", Path("drift.wav"), "--seconds", "10", "--set",
                     "Analogue Drift Depth=10", "--set", "Active=ON", "--at", "9.002789", "Active=OFF",
                     "--csv", Path("drift.csv"), "--plot", Path("drift.png")});
  ASSERT_EQ(run.code, 0) << run.err;
  Audio out = ReadAudio(Path("drift.wav"));
  ASSERT_EQ(out.channels, 1);
  ASSERT_EQ(out.size(), 441000u);

  // The reference model is driven with the same rate and block size as the render. Each call
  // yields the single value the test expects for every sample of that block.
  oxtest::DriftModel model(rate, block);
  float held = 0.0f;
  for (std::size_t start = 0; start < out.size(); start += block) {
    const std::size_t end = std::min(out.size(), start + block);
    // For the block holding the stop (start 396288), the model runs only the 735 samples before
    // it. Later blocks are not run at all, since the output stays 0 from the stop on.
    if (start <= off && off < end) {
      model.Call(static_cast<int32_t>(off - start), held);
    } else if (start < off) {
      model.Call(block, held);
    }
    for (std::size_t n = start; n < end; ++n) {
      if (n >= off) {
        // From the stop sample on, the output must be exactly 0.
        ASSERT_EQ(out.At(n, 0), 0.0f) << n;
      } else {
        ASSERT_EQ(out.At(n, 0), held) << n;
      }
    }
  }

  // The trace has a row for every change, and the steps give every sample back.
  std::istringstream csv(ReadText(Path("drift.csv")));
  std::string line;
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_EQ(line, "sample,seconds,Drift.Out");
  std::vector<std::pair<std::size_t, float>> rows;
  while (std::getline(csv, line)) {
    std::size_t sample = std::stoul(line.substr(0, line.find(',')));
    rows.push_back({sample, std::stof(line.substr(line.rfind(',') + 1))});
  }
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows.front().first, 0u);
  // The trace must start at sample 0 and end at the last sample, so the rows bound the whole file.
  EXPECT_EQ(rows.back().first, out.size() - 1);
  // Each row's value must hold for every sample up to the next row's sample. Together the rows
  // rebuild the audio exactly, which is the "every change" claim above.
  for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
    for (std::size_t n = rows[r].first; n < rows[r + 1].first; ++n)
      ASSERT_EQ(out.At(n, 0), rows[r].second) << n;
  }
  EXPECT_EQ(ReadText(Path("drift.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"drift.csv", "drift.png", "drift.wav"}));
}

// oxhost takes the user's locale; under one that writes decimals with a
// comma it reads values and writes every number as in the C locale: the same
// audio, trace, plot script (gnuplot would refuse "0,5") and messages.
TEST_F(OxhostTest, ACommaDecimalLocaleReadsAndWritesNumbersAsTheCLocale) {
  const char* comma_locale = "de_DE.UTF-8";
  // newlocale only checks that the locale exists, without changing this program's own locale; the
  // tool gets the locale through LC_ALL in its environment.
  locale_t probe = newlocale(LC_ALL_MASK, comma_locale, static_cast<locale_t>(0));
  if (!probe)
    GTEST_SKIP() << "the locale " << comma_locale << " is not installed (scripts/setup.sh makes it)";
  freelocale(probe);
  WriteAudio(Path("in.wav"), Signal(2, 44100, 6000));
  struct Outcome {
    ToolRun run;
    std::string audio, trace;
  };
  // The render runs once under C and once under the comma locale, writing to separate files tagged
  // by locale. The audio, trace and messages are then compared byte for byte.
  const auto render = [&](const std::string& locale) {
    const std::string tag = locale == "C" ? "c" : "comma";
    std::vector<std::string> command = {OX_HOST_TOOL,
                                        "render",
                                        OX_CHORUS_LIBRARY,
                                        "-i",
                                        Path("in.wav"),
                                        "-o",
                                        Path(tag + ".wav"),
                                        "--set",
                                        "Wet=6.5",
                                        "--set",
                                        "Rate1(Hz)=0.71",
                                        "--set",
                                        "Dry=12.5",
                                        "--at",
                                        "0.05",
                                        "Wet=3.25",
                                        "--csv",
                                        Path(tag + ".csv"),
                                        "--plot",
                                        Path(tag + ".png")};
    // The outcome is captured right after the run: its ToolRun, the audio file's bytes and the
    // trace's text.
    Outcome outcome{oxtest::RunTool(command, scratch_, {"LC_ALL=" + locale}), ReadText(Path(tag + ".wav")),
                    ReadText(Path(tag + ".csv"))};
    EXPECT_EQ(outcome.run.code, 0) << locale << ": " << outcome.run.err;
    EXPECT_EQ(ReadText(Path(tag + ".png")).substr(0, 8), "\x89PNG\r\n\x1a\n") << locale;
    return outcome;
  };
  const Outcome plain = render("C");
  const Outcome comma = render(comma_locale);
  EXPECT_EQ(comma.audio, plain.audio);
  EXPECT_EQ(comma.trace, plain.trace);
  EXPECT_EQ(comma.run.err, plain.run.err);
  // Dry=12.5 lies above the range 0 to 10, so both locales must give this one warning, with the
  // number written with a point.
  EXPECT_EQ(
      comma.run.err,
      "oxhost: warning: pin 10 'Dry': 12.5 lies outside its range 0 to 10; the module takes it as given\n");
  // Wet changes at 0.05 s: the output changes there, and the rows' times have
  // a point and six decimals.
  EXPECT_NE(comma.trace.find("\n2205,0.050000,"), std::string::npos) << comma.trace.substr(0, 300);
  // At 44100 Hz, 6000 frames last 0.13605 s, which the summary prints as 0.136 with a point.
  EXPECT_EQ(comma.run.out.substr(0, 42), "rendered 6000 samples (0.136 s at 44100 Hz");
}

TEST_F(OxhostTest, InfoAsJsonForScripts) {
  // The module field must come first and be followed directly by id and generation; the two pin
  // lines may appear anywhere.
  ToolRun run = Run({"info", "--json", OX_CHORUS_LIBRARY});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out.rfind(
          "{\n  \"module\": \"Zarn_Chorus 1.3\",\n  \"id\": \"Zarn_Chorus 1.3\",\n  \"generation\": 1,\n", 0),
      0u);
  const std::string lines[] = {
      "    {\"number\": 10, \"direction\": \"in\", \"direction_value\": 0, \"type\": \"sample\", "
      "\"datatype\": 5, "
      "\"name\": \"Dry\", \"default\": \"8\", \"role\": null, \"value_list\": \"10,0,10,0\", \"flags\": 0, "
      "\"range\": [0, 10]},\n",
      "    {\"number\": 18, \"direction\": \"in\", \"direction_value\": 0, \"type\": \"choice\", "
      "\"datatype\": 0, "
      "\"name\": \"On|Off\", \"default\": \"ON\", \"role\": null, \"value_list\": \"ON,OFF\", \"flags\": 0, "
      "\"choices\": [{\"label\": \"ON\", \"value\": 0}, {\"label\": \"OFF\", \"value\": 1}]},\n",
  };
  for (const std::string& line : lines) EXPECT_NE(run.out.find(line), std::string::npos) << line;
  // The JSON must end with the last pin's closing brace, with no comma after it, then the closing
  // of the pins array and of the object.
  EXPECT_EQ(run.out.substr(run.out.size() - 8), "}\n  ]\n}\n");
}

TEST_F(OxhostTest, VersionIsTheProjectsVersionFile) {
  // Only the version file's first line counts, and it must not be empty for the comparison to mean
  // anything.
  std::string version = ReadText(OX_VERSION_FILE);
  version = version.substr(0, version.find('\n'));
  ASSERT_FALSE(version.empty());
  ToolRun run = Run({"--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "oxhost " + version + "\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(OxhostTest, HelpGoesToStandardOutputAndSucceeds) {
  // Help, both for the whole tool and for each of its commands, goes to stdout with exit code 0
  // and nothing on stderr.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"render", "--help"},
                                               {"info", "--help"},
                                               {"generate", "--help"}}) {
    ToolRun run = Run(args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Usage: oxhost"), std::string::npos) << run.out;
  }
  // The unknown option is reported with code 2 even though x.so does not exist, so options are
  // checked before any module is loaded.
  ToolRun wrong = Run({"render", "x.so", "-o", "x.wav", "--loud"});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err.rfind(
                "oxhost: unknown option '--loud' for render (oxhost render --help lists its options)\n", 0),
            0u)
      << wrong.err;
}

TEST_F(OxhostTest, GeneratesAPluckedChord) {
  // At 22050 Hz, 2 s is 44100 frames; the generated chord's largest magnitude must be 0.8.
  ToolRun run =
      Run({"generate", "pluck-chord", "-o", Path("chord.flac"), "--seconds", "2", "--rate", "22050"});
  ASSERT_EQ(run.code, 0) << run.err;
  Audio chord = ReadAudio(Path("chord.flac"));
  EXPECT_EQ(chord.channels, 1);
  EXPECT_EQ(chord.rate, 22050);
  ASSERT_EQ(chord.size(), 44100u);
  float peak = 0.0f;
  for (float sample : chord.frames) peak = std::max(peak, std::fabs(sample));
  EXPECT_NEAR(peak, 0.8f, 1e-4);
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  // The bytes are written in binary mode and as given, for files that must look like a broken or
  // foreign file to the tool.
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An ELF header for the other word size than this program's.
std::vector<unsigned char> ForeignElfHeader() {
  // This is a 64-byte header with every field not set below left at zero.
  std::vector<unsigned char> bytes(64, 0);
  // The file is always the opposite word size from this test program's, so the loader's check must
  // reject it whichever build runs.
  const bool host_is_32 = sizeof(void*) == 4;
  bytes[0] = 0x7F, bytes[1] = 'E', bytes[2] = 'L', bytes[3] = 'F';
  bytes[4] = host_is_32 ? 2 : 1;
  bytes[5] = 1, bytes[6] = 1, bytes[16] = 3;
  bytes[18] = host_is_32 ? 62 : 3;
  return bytes;
}

// A Windows DLL's headers: "MZ", the PE signature at 0x40, machine x86.
std::vector<unsigned char> WindowsDllHeader() {
  // These are 256 zero bytes with only the markers described above set.
  std::vector<unsigned char> bytes(256, 0);
  bytes[0] = 'M', bytes[1] = 'Z', bytes[0x3C] = 0x40;
  bytes[0x40] = 'P', bytes[0x41] = 'E', bytes[0x44] = 0x4C, bytes[0x45] = 0x01;
  return bytes;
}

TEST_F(OxhostTest, EveryBadInputFailsWithItsCodeAndLeavesNoOutput) {
  WriteAudio(Path("stereo.wav"), Signal(2, 44100, 500));
  WriteAudio(Path("three.wav"), Signal(3, 44100, 500));
  WriteBytes(Path("text.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
  WriteBytes(Path("foreign.so"), ForeignElfHeader());
  WriteBytes(Path("module.dll"), WindowsDllHeader());
#if defined(__aarch64__)
  const std::string host_kind = "64-bit ARM ELF";
#else
  // This is the expected wording of this program's own kind of library, which the message must
  // name beside the foreign file's kind.
  const std::string host_kind = sizeof(void*) == 4 ? "32-bit x86 ELF" : "64-bit x86-64 ELF";
#endif
  const std::string foreign_kind = sizeof(void*) == 4 ? "64-bit x86-64 ELF" : "32-bit x86 ELF";
  const std::string chorus = OX_CHORUS_LIBRARY, drift = OX_DRIFT_LIBRARY;
  const std::string in = Path("stereo.wav");
  struct Case {
    // Every case gets "-o" and out.wav appended. In these cases, code 2 marks a command-line or
    // setting mistake, 3 a file that cannot be read or written, and 4 a module library that cannot
    // be used.
    std::vector<std::string> args;  // the output is always out.wav
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{chorus, "-i", in, "--set", "Loudness=3"}, 2, "no pin named 'Loudness'"},
      {{chorus, "-i", in, "--set", "20=3"}, 2, "no pin number 20 (the module has pins 0 to 19)"},
      {{chorus, "-i", in, "--set", "Rate2(Hz)=1"}, 2, "pin name 'Rate2(Hz)' is shared by pins 13 and 14"},
      {{chorus, "-i", in, "--set", "Mod1Wave=Square"},
       2,
       "'Square' is not one of its choices (Sine, Triangle)"},
      {{chorus, "-i", in, "--set", "Mod1Wave=2"}, 2, "'2' is not one of its choices"},
      {{chorus, "-i", in, "--set", "Wet=lots"}, 2, "pin 9 'Wet' takes a number, not 'lots'"},
      {{chorus, "-i", in, "--set", "Out L=1"}, 2, "pin 2 'Out L' is an output"},
      {{chorus, "-i", in, "--set", "In L=1"}, 2, "pin 0 'In L' is fed from"},
      {{chorus, "-i", in, "--at", "0.5", "Wet=1"}, 2, "--at 0.5 s lies beyond the end of the render"},
      {{chorus, "-i", in, "--rate", "48000"}, 2, "is at 44100 Hz, not 48000 (oxhost does not resample)"},
      {{chorus}, 2, "without an input file, give the length with --seconds"},
      {{drift, "-i", in}, 2, "the module has no audio inputs to feed from"},
      {{chorus, "-i", Path("missing.wav")},
       3,
       "cannot read input '" + Path("missing.wav") + "': No such file or directory\n"},
      {{chorus, "-i", Path("text.wav")},
       3,
       "cannot read input '" + Path("text.wav") + "': not an audio file libsndfile reads\n"},
      {{chorus, "-i", scratch_.path()},
       3,
       "cannot read input '" + scratch_.path() + "': it is a directory\n"},
      {{chorus, "-i", Path("three.wav")}, 3, "has 3 channels; the module takes 1 or 2"},
      {{chorus, "-i", in, "--format", "8"}, 3, "unknown --format '8'"},
      {{chorus, "-i", in, "--plot", Path("no/such/dir/p.png")},
       3,
       "cannot write '" + Path("no/such/dir/p.png")},
      {{Path("missing.so"), "--seconds", "1"}, 4, "cannot load module library '" + Path("missing.so") + "'"},
      {{Path("foreign.so"), "--seconds", "1"},
       4,
       "it is a " + foreign_kind + " library, and this program loads " + host_kind + " libraries"},
      {{Path("module.dll"), "--seconds", "1"}, 4, "it is a 32-bit x86 PE library"},
      {{OX_NO_MODULE_LIBRARY, "--seconds", "1"},
       4,
       "exports neither 'main' nor 'getModuleProperties' and 'makeModule'"},
      {{OX_HALF_MODULE_LIBRARY, "--seconds", "1"}, 4, "has no export 'makeModule'"},
  };
  // The names present before any run; after each failing case the scratch folder must hold exactly
  // these names again.
  const std::set<std::string> inputs = Entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", Path("out.wav")});
    ToolRun run = Run(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    // Every message must begin with "oxhost: ", and the case's text must appear somewhere after
    // that.
    EXPECT_EQ(run.err.rfind("oxhost: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A failing run must print nothing on stdout; its whole report is on stderr.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Entries(), inputs) << "nothing written, nothing left behind";
  }
}

TEST_F(OxhostTest, FailedRenderLeavesAnExistingOutputAlone) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 500));
  WriteBytes(Path("out.wav"), {'k', 'e', 'e', 'p'});
  const std::set<std::string> before = Entries();
  struct Case {
    std::vector<std::string> extra;
    int code;
  };
  // One failure before anything is opened, one after the audio output was opened.
  const Case cases[] = {{{"--set", "Wet=x"}, 2}, {{"--csv", Path("missing/dir/trace.csv")}, 3}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"),
                                     "-o",     Path("out.wav")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ToolRun run = Run(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(ReadText(Path("out.wav")), "keep");
    EXPECT_EQ(Entries(), before);
  }
  // With the same arguments and no fault, the render succeeds and replaces out.wav with the 500
  // rendered frames.
  ToolRun run = Run({"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"), "-o", Path("out.wav")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadAudio(Path("out.wav")).size(), 500u) << "a successful render replaces it";
}

// Each case fails before anything is written: every file there stays as it
// was to the byte, and no temporary file is left.
struct RefusedRender {
  // The words after "render"; the output paths, when any, are inside these args.
  std::vector<std::string> args;  // after "render"
  int code;
  std::string message;
};

class OxhostRefusalTest : public OxhostTest {
 protected:
  // One snapshot is taken before all cases and compared after each. A case that changed anything,
  // including a later case undoing nothing an earlier one did, fails. The error text must match in
  // full, with the prefix and the newline.
  void ExpectRefused(const std::vector<RefusedRender>& cases, const RunOptions& options = RunOptions()) {
    const auto before = Snapshot();
    for (const RefusedRender& c : cases) {
      SCOPED_TRACE(c.message);
      std::vector<std::string> args = {"render"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      ToolRun run = Run(args, options);
      EXPECT_EQ(run.code, c.code) << run.err;
      EXPECT_EQ(run.err, "oxhost: " + c.message + "\n");
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(Snapshot(), before) << "every file as it was, no temporary file";
    }
  }
};

TEST_F(OxhostRefusalTest, OutputsThatAreTheInputOrEachOtherAreRefused) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 500));
  WriteBytes(Path("out.wav"), {'k', 'e', 'e', 'p'});
  // The link's target is relative, so it resolves against the scratch folder to in.wav.
  ASSERT_EQ(symlink("in.wav", Path("link.wav").c_str()), 0);
  // A hard link gives a second name for the same file, so detecting the same file by comparing
  // paths would not be enough.
  ASSERT_EQ(link(Path("in.wav").c_str(), Path("hard.wav").c_str()), 0);
  ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
  const std::string chorus = OX_CHORUS_LIBRARY, in = Path("in.wav"), out = Path("out.wav");
  // other_in reaches in.wav through adir/.., and new_file does not exist yet. The csv path with
  // "/./" must still be seen as the same file as the not-yet-made -o.
  const std::string other_in = scratch_.path() + "/adir/../in.wav", new_file = Path("new.wav");
  // Each message names the later option's path first and the one it clashes with second. The last
  // three cases are not clashes but unwritable targets, refused with code 3.
  ExpectRefused({
      {{chorus, "-i", in, "-o", in}, 2, "-o '" + in + "' and -i '" + in + "' are the same file"},
      {{chorus, "-i", in, "-o", other_in}, 2, "-o '" + other_in + "' and -i '" + in + "' are the same file"},
      {{chorus, "-i", in, "-o", Path("link.wav")},
       2,
       "-o '" + Path("link.wav") + "' and -i '" + in + "' are the same file"},
      {{chorus, "-i", in, "-o", Path("hard.wav")},
       2,
       "-o '" + Path("hard.wav") + "' and -i '" + in + "' are the same file"},
      {{chorus, "-i", in, "-o", out, "--csv", in},
       2,
       "--csv '" + in + "' and -i '" + in + "' are the same file"},
      {{chorus, "-i", in, "-o", out, "--plot", Path("link.wav")},
       2,
       "--plot '" + Path("link.wav") + "' and -i '" + in + "' are the same file"},
      {{chorus, "-i", in, "-o", new_file, "--csv", scratch_.path() + "/./new.wav"},
       2,
       "--csv '" + scratch_.path() + "/./new.wav' and -o '" + new_file + "' are the same file"},
      {{chorus, "-i", in, "-o", new_file, "--csv", Path("t.csv"), "--plot", new_file},
       2,
       "--plot '" + new_file + "' and -o '" + new_file + "' are the same file"},
      {{chorus, "-i", in, "-o", out, "--csv", out},
       2,
       "--csv '" + out + "' and -o '" + out + "' are the same file"},
      {{chorus, "-i", in, "-o", out, "--csv", Path("adir")},
       3,
       "cannot write '" + Path("adir") + "': it is a directory"},
      {{OX_DRIFT_LIBRARY, "--seconds", "1", "-o", out, "--plot", Path("adir")},
       3,
       "cannot write '" + Path("adir") + "': it is a directory"},
      {{chorus, "-i", in, "-o", out, "--plot", Path("none/p.png")},
       3,
       "cannot write '" + Path("none/p.png") + "': No such file or directory"},
  });
}

TEST_F(OxhostRefusalTest, ValuesAFloatCannotHoldAreRefused) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 500));
  WriteBytes(Path("out.wav"), {'k', 'e', 'e', 'p'});
  const std::string chorus = OX_CHORUS_LIBRARY, in = Path("in.wav"), out = Path("out.wav");
  // The value a pin gets is a tenth of the number typed, so 1e40 becomes 1e39 and -4e39 becomes
  // -4e38, both beyond the float limit of about 3.4e38. inf and nan are refused as not numbers at
  // all.
  ExpectRefused({
      {{chorus, "-i", in, "-o", out, "--set", "Wet=1e40"},
       2,
       "pin 9 'Wet': 1e40 is beyond what a 32-bit float holds (a tenth of it must lie within +-3.4e38)"},
      {{chorus, "-i", in, "-o", out, "--at", "0.001", "Dry=-4e39"},
       2,
       "pin 10 'Dry': -4e39 is beyond what a 32-bit float holds (a tenth of it must lie within +-3.4e38)"},
      {{chorus, "-i", in, "-o", out, "--set", "Wet=inf"}, 2, "pin 9 'Wet' takes a number, not 'inf'"},
      {{chorus, "-i", in, "-o", out, "--set", "Wet=nan"}, 2, "pin 9 'Wet' takes a number, not 'nan'"},
      {{chorus, "-i", in, "-o", out, "--at", "1e300", "Wet=1"},
       2,
       "--at 1e+300 s lies beyond the end of the render (0.0113379 s)"},
  });
}

// A failure after the render, at the last of its outputs (gnuplot, here one
// that fails), commits none of them.
TEST_F(OxhostRefusalTest, AFailingPlotCommitsNoOutput) {
  // Existing outputs hold known bytes, so the snapshot proves that the render's files never
  // replaced them.
  WriteBytes(Path("out.wav"), {'k', 'e', 'e', 'p'});
  WriteBytes(Path("out.csv"), {'o', 'l', 'd'});
  ASSERT_EQ(mkdir(Path("bin").c_str(), 0755), 0);
  const std::string script = "#!/bin/sh\nexit 1\n";
  WriteBytes(Path("bin/gnuplot"), std::vector<unsigned char>(script.begin(), script.end()));
  ASSERT_EQ(chmod(Path("bin/gnuplot").c_str(), 0755), 0);
  RunOptions failing_gnuplot;
  failing_gnuplot.environment = {"PATH=" + Path("bin")};
  const std::string plot = Path("out.png");
  // The render itself succeeds, and the plot is the last output made. Its failure gives code 3,
  // yet out.wav and out.csv keep their old bytes.
  ExpectRefused(
      {{{OX_DRIFT_LIBRARY, "--seconds", "1", "-o", Path("out.wav"), "--csv", Path("out.csv"), "--plot", plot},
        3,
        "cannot draw '" + plot + "': gnuplot failed"}},
      failing_gnuplot);
}

TEST_F(OxhostTest, ValuesBeyondAPinsRangeAreTakenWithOneWarning) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 500));
  struct Case {
    std::vector<std::string> settings;
    std::string warnings;
  };
  const std::string warning = "oxhost: warning: pin ";
  // Values outside a pin's range give one warning per value, including --at values, in the order
  // given. The range bounds count as inside: 10, 0, 100 and 0.1 are all quiet. A pin without a
  // range, like Wet, takes any number quietly.
  const Case cases[] = {
      {{"--set", "Dry=50"},
       warning + "10 'Dry': 50 lies outside its range 0 to 10; the module takes it as given\n"},
      {{"--set", "PreDly1(ms)=5000", "--at", "0.001", "Rate1(Hz)=500"},
       warning + "4 'PreDly1(ms)': 5000 lies outside its range 0 to 100; the module takes it as given\n" +
           warning + "12 'Rate1(Hz)': 500 lies outside its range 0.1 to 5; the module takes it as given\n"},
      {{"--set", "Rate1(Hz)=0.05"},
       warning + "12 'Rate1(Hz)': 0.05 lies outside its range 0.1 to 5; the module takes it as given\n"},
      {{"--set", "Dry=10", "--set", "Dry=0", "--set", "PreDly2(ms)=100", "--set", "14=0.1"}, ""},
      {{"--set", "Wet=200"}, ""},  // no range given for Wet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warnings);
    std::vector<std::string> args = {"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"),
                                     "-o",     Path("out.wav")};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    ToolRun run = Run(args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, c.warnings);
    // The warnings change nothing about the render: all 500 frames are written.
    EXPECT_EQ(ReadAudio(Path("out.wav")).size(), 500u);
  }
}

TEST_F(OxhostTest, PinNamesMatchInAnyCaseAndUnknownOnesGetTheClosest) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 2000));
  // Names with a different case must render the same bytes as the exact names, including a choice
  // label written in lowercase.
  ToolRun exact = Run({"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"), "-o", Path("exact.wav"), "--set",
                       "Wet=8", "--at", "0.01", "Mod1Wave=Triangle", "--set", "Rate1(Hz)=2"});
  ASSERT_EQ(exact.code, 0) << exact.err;
  ToolRun any_case = Run({"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"), "-o", Path("case.wav"), "--set",
                          "wet=8", "--at", "0.01", "MOD1WAVE=triangle", "--set", "rate1(hz)=2"});
  ASSERT_EQ(any_case.code, 0) << any_case.err;
  EXPECT_EQ(ReadText(Path("case.wav")), ReadText(Path("exact.wav")));

  struct Case {
    std::string setting;
    std::string message;
  };
  // An ambiguous name is refused even in a different case, with the advice to use the number. An
  // unknown name lists the closest existing names, one or more.
  const Case cases[] = {
      {"rate2(hz)=1",
       "oxhost: pin name 'rate2(hz)' is shared by pins 13 and 14; name the pin by its number\n"},
      {"Wett=1", "oxhost: no pin named 'Wett'; the closest: 'Wet' (see 'oxhost info')\n"},
      {"Rate=1", "oxhost: no pin named 'Rate'; the closest: 'Rate1(Hz)', 'Rate2(Hz)' (see 'oxhost info')\n"},
      {"MaxDelay(ms)=1",
       "oxhost: no pin named 'MaxDelay(ms)'; the closest: 'MaxDelay1(ms)', 'MaxDelay2(ms)' (see 'oxhost "
       "info')\n"},
  };
  for (const Case& c : cases) {
    ToolRun run =
        Run({"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"), "-o", Path("x.wav"), "--set", c.setting});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, c.message);
  }
}

TEST_F(OxhostTest, AFlatSignalIsPlottedWithoutAWord) {
  // Active is OFF by default, so the drift output stays flat. Plotting it must give a PNG without
  // any warning and leave only the two outputs.
  ToolRun run =
      Run({"render", OX_DRIFT_LIBRARY, "--seconds", "1", "-o", Path("flat.wav"), "--plot", Path("flat.png")});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadText(Path("flat.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"flat.png", "flat.wav"}));
}

// The signals that would end the tool while it renders: each one removes
// the temporary files, leaves the existing ones as they were and ends the
// tool with 128 plus its number.
TEST_F(OxhostTest, EveryStoppingSignalRemovesTheTemporaryFiles) {
  WriteBytes(Path("out.wav"), {'k', 'e', 'e', 'p'});
  const auto before = Snapshot();
  struct Case {
    int signal;
    const char* name;
  };
  // SIGPIPE is one of the cases. It arrives as a plain kill here, not from a pipe.
  const Case cases[] = {{SIGINT, "SIGINT"},
                        {SIGTERM, "SIGTERM"},
                        {SIGHUP, "SIGHUP"},
                        {SIGQUIT, "SIGQUIT"},
                        {SIGPIPE, "SIGPIPE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Long enough (hours of audio at a low rate) to be caught while it runs.
    pid_t child = Start({"render", OX_CHORUS_LIBRARY, "--seconds", "20000", "--rate", "1000", "--format",
                         "16", "-o", Path("out.wav"), "--csv", Path("out.csv")},
                        RunOptions());
    ASSERT_GT(child, 0);
    bool rendering = false;
    for (int wait = 0; wait < 10000 && !rendering; ++wait) {
      // The staged trace ".out.csv.part-..." appearing shows that the render has begun writing.
      // The loop polls every millisecond, up to about 10 s.
      for (const std::string& name : Entries()) rendering = rendering || name.rfind(".out.csv.part-", 0) == 0;
      if (!rendering) usleep(1000);
    }
    EXPECT_TRUE(rendering);
    kill(child, c.signal);
    ToolRun run = Finish(child);
    // The code must be 128 plus the signal number, the same as Finish reports for a child killed
    // by that signal.
    EXPECT_EQ(run.code, 128 + c.signal);
    EXPECT_EQ(run.err, std::string("oxhost: interrupted by ") + c.name + "; no file written\n");
    // The snapshot includes out.wav's "keep" bytes and would also show any leftover staging file.
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(OxhostTest, AClosedStandardOutputAfterTheRenderKeepsItsSuccess) {
  // With stdout a pipe whose reader is gone, or closed altogether, the render still exits 0
  // quietly with both files complete. The summary line is the only thing lost.
  for (Stdout kind : {Stdout::kBrokenPipe, Stdout::kClosed}) {
    RunOptions options;
    options.stdout_kind = kind;
    ToolRun run = Run(
        {"render", OX_DRIFT_LIBRARY, "--seconds", "1", "-o", Path("drift.wav"), "--csv", Path("drift.csv")},
        options);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadAudio(Path("drift.wav")).size(), 44100u);
    EXPECT_EQ(ReadText(Path("drift.csv")).rfind("sample,seconds,Drift.Out\n", 0), 0u);
    EXPECT_EQ(Entries(), (std::set<std::string>{"drift.csv", "drift.wav"}));
  }
}

// Nothing in a file depends on when it was written (a float file's peak
// chunk would carry a time stamp): the same command writes the same bytes.
TEST_F(OxhostTest, TwoRendersOfTheSameCommandWriteTheSameBytes) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 3000));
  // Each format is rendered twice with identical arguments. Each run has its own trace file, so
  // the traces can be compared as well.
  for (const std::string name : {"out.wav", "out.aiff", "out.flac"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> contents;
    for (const std::string run_name : {"first", "second"}) {
      ToolRun run = Run({"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"), "-o", Path(run_name + "-" + name),
                         "--at", "0.01", "Wet=9", "--csv", Path(run_name + ".csv")});
      ASSERT_EQ(run.code, 0) << run.err;
      contents.push_back(ReadText(Path(run_name + "-" + name)));
    }
    EXPECT_EQ(contents[0], contents[1]);
    // No "PEAK" chunk may appear in the file's bytes, since such a chunk would differ between
    // runs.
    EXPECT_EQ(contents[0].find("PEAK"), std::string::npos);
    EXPECT_EQ(ReadText(Path("first.csv")), ReadText(Path("second.csv")));
  }
}

// A preset is its settings: rendering with --preset gives the bytes of the
// same settings typed with --set, and each manual's recipes name exactly its
// module's presets.
TEST_F(OxhostTest, APresetRendersAsItsSettingsTypedAndTheManualsNameEveryPreset) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 4000));
  const struct {
    const char* library;
    const char* manual;
    const char* module_id;
    std::vector<std::string> source;  // what the render reads
  } modules[] = {
      {OX_CHORUS_LIBRARY, OX_DOCS_DIR "/chorus.md", "Zarn_Chorus 1.3", {"-i", Path("in.wav")}},
      {OX_DRIFT_LIBRARY, OX_DOCS_DIR "/drift.md", "Analogue_Drift_Emulation_Nuvo2006", {"--seconds", "2"}}};
  for (const auto& module : modules) {
    std::set<std::string> named;  // by the manual's commands
    std::istringstream manual(ReadText(module.manual));
    // Only manual lines starting with "oxhost " and holding "--preset " count. The preset's name
    // is the word right after that option.
    for (std::string line; std::getline(manual, line);) {
      const std::size_t at = line.find("--preset ");
      if (line.rfind("oxhost ", 0) != 0 || at == std::string::npos) continue;
      // 9 is the length of "--preset ". If no space follows the name, find gives npos, and substr
      // takes the rest of the line.
      const std::size_t begin = at + 9;
      named.insert(line.substr(begin, line.find(' ', begin) - begin));
    }
    std::set<std::string> table;
    // Presets are looked up by the module's id, which for the chorus is its name with its version
    // and for the drift is its longer id.
    for (const orvex::Preset* preset : orvex::PresetsOf(module.module_id)) {
      SCOPED_TRACE(preset->symbol);
      table.insert(preset->symbol);
      std::vector<std::string> typed = {"render", module.library, "-o", Path("typed.wav")};
      typed.insert(typed.end(), module.source.begin(), module.source.end());
      std::vector<std::string> by_preset = {"render",           module.library, "-o",
                                            Path("preset.wav"), "--preset",     preset->symbol};
      by_preset.insert(by_preset.end(), module.source.begin(), module.source.end());
      for (const orvex::PresetSetting& setting : preset->settings) {
        // The typed render sets each of the preset's pins with its own --set, in the preset's
        // order.
        typed.insert(typed.end(), {"--set", std::string(setting.pin) + "=" + setting.value});
      }
      ASSERT_EQ(Run(typed).code, 0);
      ToolRun by_name = Run(by_preset);
      ASSERT_EQ(by_name.code, 0) << by_name.err;
      EXPECT_EQ(ReadText(Path("preset.wav")), ReadText(Path("typed.wav")));
    }
    // Set equality means the manual names every preset in the table and no name that is not in it.
    EXPECT_EQ(named, table) << module.manual;
  }
  ToolRun unknown =
      Run({"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav"), "-o", Path("x.wav"), "--preset", "nope"});
  EXPECT_EQ(unknown.code, 2);
  // An unknown preset is refused with code 2, and the message lists the module's presets.
  EXPECT_NE(unknown.err.find("no preset 'nope'; its presets: classic, wide"), std::string::npos)
      << unknown.err;
}

// Files are staged privately and renamed into place: what lands at the
// output paths has the permissions any new file gets under the user's umask,
// not the staging file's owner-only ones.
TEST_F(OxhostTest, WrittenFilesHaveTheUsualPermissions) {
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    // umask returns the previous mask, which is restored right after the run. The spawned tool
    // inherits the mask in force at the spawn.
    const mode_t before = umask(mask);  // the tool inherits it
    ToolRun run = Run({"render", OX_DRIFT_LIBRARY, "--seconds", "0.1", "--set", "Active=ON", "-o",
                       Path("drift.wav"), "--csv", Path("drift.csv"), "--plot", Path("drift.png")});
    umask(before);
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char* name : {"drift.wav", "drift.csv", "drift.png"}) {
      struct stat written;
      ASSERT_EQ(stat(Path(name).c_str(), &written), 0) << name;
      // A new file's permissions are 0666 with the mask's bits cleared: 022 gives 0644, 027 gives
      // 0640 and 002 gives 0664.
      EXPECT_EQ(written.st_mode & 07777, 0666 & ~mask) << name;
      // The outputs are removed so that the next mask's run creates new files, rather than the
      // mode of a file left from the last pass being checked.
      std::remove(Path(name).c_str());
    }
  }
}

// The energy of one channel's frames [first, first + count) above `cutoff`
// Hz, Hann-windowed, summed over the bins of a plain DFT.
double EnergyAbove(const Audio& audio, int channel, std::size_t first, std::size_t count, double cutoff) {
  const double pi = std::acos(-1.0);
  std::vector<double> windowed(count);
  for (std::size_t n = 0; n < count; ++n) {
    // The Hann window divides by count, not count - 1. This tapers the window's edges so that
    // cutting the tone at its ends adds little energy of its own.
    const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(n) / static_cast<double>(count));
    windowed[n] = hann * audio.At(first + n, channel);
  }
  double energy = 0.0;
  const auto lowest_bin =
      static_cast<std::size_t>(std::ceil(cutoff * static_cast<double>(count) / audio.rate));
  for (std::size_t k = lowest_bin; k <= count / 2; ++k) {
    const double step = 2.0 * pi * static_cast<double>(k) / static_cast<double>(count);
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
      re += windowed[n] * std::cos(step * static_cast<double>(n));
      im -= windowed[n] * std::sin(step * static_cast<double>(n));
    }
    // Each bin's squared magnitude is added. Only the ratio between two calls is used, so no
    // scaling is applied.
    energy += re * re + im * im;
  }
  return energy;
}

// A host smooths a control that moves: Wet from 0 to 1.0 on a 1 kHz tone,
// as a 20 ms ramp, splashes far less energy above 4 kHz than as a step.
TEST_F(OxhostTest, ARampedChangeClicksFarLessThanAStep) {
  const int rate = 44100;
  Audio tone;
  tone.channels = 1;
  tone.rate = rate;
  const double pi = std::acos(-1.0);
  // A 1 kHz tone at amplitude 0.5, lasting half a second.
  for (int n = 0; n < rate / 2; ++n)
    tone.frames.push_back(static_cast<float>(0.5 * std::sin(2.0 * pi * 1000.0 * n / rate)));
  WriteAudio(Path("tone.wav"), tone);
  // Dry 0 and Wet 0 give silence until 0.25 s, where Wet jumps to 10. The step and the ramp differ
  // only by "--ramp 0.02".
  const std::vector<std::string> plain = {"render", OX_CHORUS_LIBRARY, "-i",    Path("tone.wav"), "--set",
                                          "Dry=0",  "--set",           "Wet=0", "--at",           "0.25",
                                          "Wet=10"};
  std::vector<std::string> step = plain, ramp = plain;
  step.insert(step.end(), {"-o", Path("step.wav")});
  ramp.insert(ramp.end(), {"-o", Path("ramp.wav"), "--ramp", "0.02"});
  ASSERT_EQ(Run(step).code, 0);
  ASSERT_EQ(Run(ramp).code, 0);
  const Audio stepped = ReadAudio(Path("step.wav")), ramped = ReadAudio(Path("ramp.wav"));
  constexpr std::size_t kWindow = 4096;
  // The window is centred on the change at 0.25 s: 11025 - 2048 = 8977.
  const std::size_t first = rate / 4 - kWindow / 2;
  for (int channel = 0; channel < 2; ++channel) {
    const double step_energy = EnergyAbove(stepped, channel, first, kWindow, 4000.0);
    const double ramp_energy = EnergyAbove(ramped, channel, first, kWindow, 4000.0);
    // 40 dB means the step's energy above 4 kHz is at least 10000 times the ramp's.
    const double less_db = 10.0 * std::log10(step_energy / ramp_energy);
    std::printf("channel %d: the ramp leaves %.1f dB less energy above 4 kHz than the step\n", channel,
                less_db);
    EXPECT_GE(less_db, 40.0) << channel;
  }
  // Before the change both are the same; 20 ms after it, too.
  for (std::size_t n : {std::size_t{1000}, std::size_t{rate / 4 + 900}, std::size_t{rate / 2 - 1}}) {
    EXPECT_EQ(stepped.At(n, 0), ramped.At(n, 0)) << n;
  }
}

// Bytes free for an unprivileged user in `folder`.
uint64_t FreeBytes(const std::string& folder) {
  struct statvfs space;
  // A failed statvfs counts as no free space, so the large-file test is then skipped rather than
  // run.
  if (statvfs(folder.c_str(), &space) != 0) return 0;
  // f_bavail counts the blocks free to an unprivileged user, in units of f_frsize.
  return static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
}

// The frames libsndfile finds in a file (-1 when it cannot read it) and
// whether it reads the last of them.
int64_t FramesReadBack(const std::string& path, bool& last_frames_read) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return -1;
  std::vector<float> tail(static_cast<std::size_t>(1000 * info.channels));
  // last_frames_read is set only when the file opens. It is true only when the file has at least
  // 1000 frames and the last 1000 can be seeked to and read in full.
  last_frames_read = info.frames >= 1000 && sf_seek(file, info.frames - 1000, SEEK_SET) >= 0 &&
                     sf_readf_float(file, tail.data(), 1000) == 1000;
  sf_close(file);
  return info.frames;
}

// 6.8 hours of mono float hold 4.3 GB of samples, more than a RIFF header's
// 32-bit sizes count: the file is RF64, and libsndfile and sox read every
// frame of it.
TEST_F(OxhostTest, AWavBeyondFourGibIsWrittenAsRf64) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the plain builds write the 4.3 GB file; under the sanitizers it would take many minutes";
#endif
  // 24500 s × 44100 Hz is 1,080,450,000 frames; at 4 bytes each, that is 4,321,800,000 bytes,
  // above the 4,294,967,296 that 32 bits can count.
  const int64_t frames = int64_t{24500} * 44100;
  // The free-space check allows 1 GiB beyond the samples themselves.
  const uint64_t needed = static_cast<uint64_t>(frames) * 4 + (uint64_t{1} << 30);
  if (FreeBytes(scratch_.path()) < needed) {
    GTEST_SKIP() << "needs " << needed / 1000000 << " MB free in " << scratch_.path() << " for a 4.3 GB file";
  }
  const std::string big = Path("big.wav");
  ToolRun run = Run({"render", OX_DRIFT_LIBRARY, "--seconds", "24500", "-o", big, "--set", "Active=ON"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::ifstream header(big, std::ios::binary);
  char magic[4] = {};
  header.read(magic, 4);
  // An RF64 file starts with "RF64" where a plain WAV file starts with "RIFF".
  EXPECT_EQ(std::string(magic, 4), "RF64");
  bool last_frames_read = false;
  EXPECT_EQ(FramesReadBack(big, last_frames_read), frames);
  EXPECT_TRUE(last_frames_read);
  ToolRun sox = oxtest::RunTool({"sox", "--i", big}, scratch_);
  // The 4.3 GB file is removed before the assertions that could end the test early, so it never
  // outlives the test.
  unlink(big.c_str());
  ASSERT_EQ(sox.code, 0) << "sox --i failed (scripts/setup.sh installs sox): " << sox.err;
  EXPECT_NE(sox.out.find("= " + std::to_string(frames) + " samples"), std::string::npos) << sox.out;
  EXPECT_NE(sox.out.find("32-bit Floating Point PCM"), std::string::npos) << sox.out;
}

// A render short of the limit stays a plain RIFF WAV file; an AIFF file,
// which has no 64-bit form, is refused before any work when it would
// outgrow its header.
TEST_F(OxhostTest, AWavShortOfFourGibStaysRiffAndAnAiffBeyondItIsRefused) {
  ToolRun small = Run({"render", OX_DRIFT_LIBRARY, "--seconds", "1", "-o", Path("small.wav")});
  ASSERT_EQ(small.code, 0) << small.err;
  EXPECT_EQ(ReadText(Path("small.wav")).substr(0, 4), "RIFF");
  // The same 24500 s to an AIFF file is refused with code 3 before any rendering, so only
  // small.wav remains.
  ToolRun aiff = Run({"render", OX_DRIFT_LIBRARY, "--seconds", "24500", "-o", Path("big.aiff")});
  EXPECT_EQ(aiff.code, 3);
  EXPECT_EQ(aiff.err,
            "oxhost: cannot write '" + Path("big.aiff") +
                "': its 4.32 GB of samples outgrow the 4 GiB an AIFF file can hold; write .wav (RF64 "
                "beyond 4 GiB) or .flac\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"small.wav"}));
}

// Input through a pipe (-i -): streamed WAV headers that do not know their
// length (sox's, ffmpeg's), a plain WAV file and a FLAC stream without a
// total; each renders exactly the frames that arrived.
TEST_F(OxhostTest, InputFromAPipeRendersWhatArrives) {
  // The tool's path is quoted for the shell, as are the file paths below, so paths with spaces
  // survive the pipe command.
  const std::string oxhost = oxtest::ShellCommand({OX_HOST_TOOL}) + " ";
  const std::size_t frames = 3001;
  WriteAudio(Path("in.wav"), Signal(2, 48000, frames));
  const std::string in = ShellWord(Path("in.wav"));
  // The writers are sox as WAV and as FLAC on stdout, the plain file through cat, and ffmpeg
  // writing float WAV to stdout.
  const std::string writers[] = {
      "sox " + in + " -t wav -",
      "sox " + in + " -t flac -",
      "cat " + in,
      "ffmpeg -loglevel error -i " + in + " -c:a pcm_f32le -f wav -",
  };
  for (const std::string& writer : writers) {
    SCOPED_TRACE(writer);
    const std::string command = writer + " | " + oxhost + "render " + ShellWord(OX_CHORUS_LIBRARY) +
                                " -i - -o " + ShellWord(Path("out.wav")) +
                                " --set 4=0 --set 5=0 --set 6=0 --set 7=0 --set Spread=0 --set VoiceMix=2";
    ToolRun run = oxtest::RunTool({"sh", "-c", command}, scratch_);
    ASSERT_EQ(run.code, 0) << run.err;
    // At 48000 Hz, 3001 frames last 0.06252 s, which prints as 0.063. The frame count comes from
    // what arrived, not from a header.
    EXPECT_EQ(run.out.rfind("rendered 3001 samples (0.063 s at 48000 Hz)", 0), 0u) << run.out;
    Audio out = ReadAudio(Path("out.wav"));
    ASSERT_EQ(out.size(), frames);
    for (std::size_t n = 0; n < frames; ++n) {
      // Same zero-delay gains as before: 1.52 on the left and 1.88 on the right.
      ASSERT_NEAR(out.At(n, 0), Left(n) * (1.2 * 0.6 + 0.8), 1e-5) << n;
      ASSERT_NEAR(out.At(n, 1), Right(n) * (1.8 * 0.6 + 0.8), 1e-5) << n;
    }
    // The output is deleted so that each writer's render is checked on a file of its own.
    unlink(Path("out.wav").c_str());
  }
  struct Refusal {
    std::string writer;
    std::string message;
  };
  // "true" sends nothing at all, which the message marks as "(nothing arrived)". "echo text" sends
  // bytes that are not audio. Both give code 3.
  const Refusal refusals[] = {
      {"true", "oxhost: cannot read standard input: not an audio file libsndfile reads (nothing arrived)\n"},
      {"echo text", "oxhost: cannot read standard input: not an audio file libsndfile reads\n"},
  };
  for (const Refusal& refusal : refusals) {
    ToolRun run =
        oxtest::RunTool({"sh", "-c",
                         refusal.writer + " | " + oxhost + "render " + ShellWord(OX_CHORUS_LIBRARY) +
                             " -i - -o " + ShellWord(Path("out.wav"))},
                        scratch_);
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, refusal.message);
  }
  // After all the pipe runs, only the input file remains: no output and no staging file.
  EXPECT_EQ(Entries(), (std::set<std::string>{"in.wav"}));
}

// generate stops on a signal as a render does: the temporary file goes,
// an existing file stays, and the exit status tells the signal.
TEST_F(OxhostTest, ASignalStopsALongGenerateAndRemovesItsTemporaryFile) {
  WriteBytes(Path("chord.wav"), {'k', 'e', 'e', 'p'});
  const auto before = Snapshot();
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Five and a half hours of chord: far from done when the signal comes.
    pid_t child =
        Start({"generate", "pluck-chord", "-o", Path("chord.wav"), "--seconds", "20000"}, RunOptions());
    ASSERT_GT(child, 0);
    bool started = false;
    for (int wait = 0; wait < 10000 && !started; ++wait) {
      // The staged ".chord.wav.part-..." file shows that generate has begun writing.
      for (const std::string& name : Entries()) started = started || name.rfind(".chord.wav.part-", 0) == 0;
      if (!started) usleep(1000);
    }
    EXPECT_TRUE(started);
    kill(child, signal);
    ToolRun run = Finish(child);
    EXPECT_EQ(run.code, 128 + signal);
    EXPECT_EQ(run.err, std::string("oxhost: interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                           "; no file written\n");
    // The snapshot still holds chord.wav's "keep" bytes and nothing else.
    EXPECT_EQ(Snapshot(), before);
  }
}

// The chord is made in pieces, in the order of time: a ten-minute one peaks
// at 0.8, dies away to exact silence before its second strum at five minutes,
// and rings again from there.
TEST_F(OxhostTest, ALongChordDiesAwayAndIsStrummedAgainHalfway) {
  ToolRun run = Run({"generate", "pluck-chord", "-o", Path("long.wav"), "--seconds", "600"});
  ASSERT_EQ(run.code, 0) << run.err;
  const Audio chord = ReadAudio(Path("long.wav"));
  // 600 s at 44100 Hz in mono, so frames[n] is sample n.
  ASSERT_EQ(chord.size(), 600u * 44100);
  float peak = 0.0f;
  for (float sample : chord.frames) peak = std::max(peak, std::fabs(sample));
  EXPECT_NEAR(peak, 0.8f, 1e-6);
  // From 290 s to 300 s every sample must be exactly 0.0, not merely small.
  for (std::size_t n = 290 * 44100; n < 300 * 44100; ++n) ASSERT_EQ(chord.frames[n], 0.0f) << n;
  float second = 0.0f;
  // In the first second after 300 s the peak must exceed 0.3, which shows the second strum.
  for (std::size_t n = 300 * 44100; n < 301 * 44100; ++n)
    second = std::max(second, std::fabs(chord.frames[n]));
  EXPECT_GT(second, 0.3f) << "the second strum";
}

// The program `name` on this program's PATH, or "".
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  // PATH is split on ':', and the first folder holding an executable of that name wins. An empty
  // entry gives the path "/name".
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A picture of ten minutes is drawn from a summary of at most 2400 columns,
// two points each, that holds each column's smallest and largest value; the
// picture's format is the one its name asks for, and another name is refused.
TEST_F(OxhostTest, APlotIsDrawnFromABoundedSummaryInTheFormatItsNameAsks) {
  const std::string gnuplot = OnPath("gnuplot");
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed (scripts/setup.sh installs it)";
  // A gnuplot that keeps a copy of the points it is given to draw.
  ASSERT_EQ(mkdir(Path("bin").c_str(), 0755), 0);
  // The wrapper takes the data file named on the line starting "plot '...'" in the script given as
  // its first argument. It copies that file to points.csv and then runs the real gnuplot with the
  // same arguments.
  const std::string script = "#!/bin/sh\ncp \"$(sed -n \"s/^plot '\\([^']*\\)'.*/\\1/p\" \"$1\")\" " +
                             ShellWord(Path("points.csv")) + "\nexec " + ShellWord(gnuplot) + " \"$@\"\n";
  WriteBytes(Path("bin/gnuplot"), std::vector<unsigned char>(script.begin(), script.end()));
  ASSERT_EQ(chmod(Path("bin/gnuplot").c_str(), 0755), 0);
  RunOptions copying;
  const char* path = std::getenv("PATH");
  // The wrapper's folder comes first on PATH, so it is found before the real gnuplot.
  copying.environment = {"PATH=" + Path("bin") + ":" + (path ? path : "")};
  struct Case {
    std::string picture;
    std::string start;
  };
  // The format follows the extension, in any case: ".SVG" must give an SVG picture whose text
  // starts "<?xml".
  const Case cases[] = {{"drift.png", "\x89PNG\r\n\x1a\n"}, {"drift.SVG", "<?xml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    ToolRun run = Run({"render", OX_DRIFT_LIBRARY, "--seconds", "600", "--set", "Active=ON", "--set",
                       "Analogue Drift Depth=10", "--set", "Analogue Drift Rate(s)=1/10", "-o",
                       Path("drift.wav"), "--plot", Path(c.picture)},
                      copying);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadText(Path(c.picture)).substr(0, c.start.size()), c.start);
    const Audio drift = ReadAudio(Path("drift.wav"));
    ASSERT_EQ(drift.size(), 600u * 44100);
    // Column k covers samples [ceil(k * frames / 2400), ceil((k + 1) * frames / 2400)).
    std::istringstream points(ReadText(Path("points.csv")));
    std::vector<std::pair<double, float>> rows;
    for (std::string line; std::getline(points, line);) {
      rows.push_back({std::stod(line.substr(0, line.find(','))), std::stof(line.substr(line.find(',') + 1))});
    }
    // 2400 columns with two points each give 4800 rows: the smallest value, then the largest.
    ASSERT_EQ(rows.size(), 4800u);
    // 600 × 44100 / 2400 = 11025 exactly, so each column's bounds in the formula above reduce to
    // column × 11025.
    const std::size_t per_column = drift.size() / 2400;
    for (std::size_t column = 0; column < 2400; ++column) {
      float low = drift.At(column * per_column, 0), high = low;
      for (std::size_t n = column * per_column; n < (column + 1) * per_column; ++n) {
        low = std::min(low, drift.At(n, 0));
        high = std::max(high, drift.At(n, 0));
      }
      ASSERT_EQ(rows[2 * column].second, low) << column;
      ASSERT_EQ(rows[2 * column + 1].second, high) << column;
      // Each column's first point is placed at the time of its first sample, in seconds.
      ASSERT_NEAR(rows[2 * column].first, static_cast<double>(column * per_column) / 44100, 1e-9);
    }
  }
  // Besides the outputs, only the wrapper's bin folder and its points.csv remain; no staging file
  // is left.
  EXPECT_EQ(Entries(), (std::set<std::string>{"bin", "drift.SVG", "drift.png", "drift.wav", "points.csv"}));
  // A .jpg name or a name with no extension is refused with code 2, before any render, so
  // other.wav is never written.
  for (const std::string picture : {"drift.jpg", "drift"}) {
    ToolRun run =
        Run({"render", OX_DRIFT_LIBRARY, "--seconds", "1", "-o", Path("other.wav"), "--plot", Path(picture)});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "oxhost: --plot '" + Path(picture) +
                           "': name the picture .png or .svg (the format gnuplot draws it in)\n");
  }
  EXPECT_FALSE(std::filesystem::exists(Path("other.wav")));
}

// What a command prints is what it is for: when standard output cannot take
// it (a full disk) the command fails and says so; a reader that went away
// ends it quietly, as a pipe's writer. A render's files are its result: its
// closing line cannot fail it.
TEST_F(OxhostTest, AFailedWriteToStandardOutputFailsTheCommandsThatPrint) {
  struct Case {
    std::vector<std::string> args;
    Stdout stdout_kind;
    int code;
    std::string err;
  };
  const std::string full = "oxhost: cannot write to standard output: No space left on device\n";
  // With stdout on /dev/full, info, --version and help fail with code 3 and the ENOSPC message. A
  // vanished reader ends info by SIGPIPE with no message. A render still exits 0 and writes its
  // file.
  const Case cases[] = {
      {{"info", OX_CHORUS_LIBRARY, "--json"}, Stdout::kFull, 3, full},
      {{"info", OX_DRIFT_LIBRARY}, Stdout::kFull, 3, full},
      {{"--version"}, Stdout::kFull, 3, full},
      {{"render", "--help"}, Stdout::kFull, 3, full},
      {{"info", OX_CHORUS_LIBRARY, "--json"}, Stdout::kBrokenPipe, 128 + SIGPIPE, ""},
      {{"render", OX_DRIFT_LIBRARY, "--seconds", "1", "-o", Path("drift.wav")}, Stdout::kFull, 0, ""},
  };
  for (const Case& c : cases) {
    // The trace names each case by its first and last argument.
    SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
    RunOptions options;
    options.stdout_kind = c.stdout_kind;
    ToolRun run = Run(c.args, options);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
  }
  // The render case runs last, and its audio must be complete despite the full stdout.
  EXPECT_EQ(ReadAudio(Path("drift.wav")).size(), 44100u);
}

// An output path that is a symbolic link is written through: the file it
// leads to gets the render, staged beside it, and the link stays a link, to
// an existing file or to one yet to be made.
TEST_F(OxhostTest, AnOutputThatIsASymbolicLinkIsWrittenThrough) {
  ASSERT_EQ(mkdir(Path("takes").c_str(), 0755), 0);
  WriteBytes(Path("takes/old.wav"), {'o', 'l', 'd'});
  // Relative link targets resolve against the scratch folder. dangling.wav and trace.csv point to
  // files that do not exist yet.
  ASSERT_EQ(symlink("takes/old.wav", Path("existing.wav").c_str()), 0);
  ASSERT_EQ(symlink("takes/new.wav", Path("dangling.wav").c_str()), 0);
  ASSERT_EQ(symlink("takes/old.csv", Path("trace.csv").c_str()), 0);
  ToolRun run = Run(
      {"render", OX_DRIFT_LIBRARY, "--seconds", "1", "-o", Path("existing.wav"), "--csv", Path("trace.csv")});
  ASSERT_EQ(run.code, 0) << run.err;
  ToolRun dangling = Run({"render", OX_DRIFT_LIBRARY, "--seconds", "0.5", "-o", Path("dangling.wav")});
  ASSERT_EQ(dangling.code, 0) << dangling.err;
  const auto entries = Snapshot();
  EXPECT_EQ(entries.at("existing.wav"), "link to takes/old.wav");
  EXPECT_EQ(entries.at("dangling.wav"), "link to takes/new.wav");
  EXPECT_EQ(entries.at("trace.csv"), "link to takes/old.csv");
  EXPECT_EQ(ReadAudio(Path("takes/old.wav")).size(), 44100u);
  EXPECT_EQ(ReadAudio(Path("takes/new.wav")).size(), 22050u);
  EXPECT_EQ(ReadText(Path("takes/old.csv")).rfind("sample,seconds,Drift.Out\n", 0), 0u);
  // The six entries are the three links and the three files in takes; a staging file anywhere
  // would make a seventh.
  EXPECT_EQ(entries.size(), 6u) << "nothing else, no temporary file";
}

// An existing output without write permission is refused before any work
// and left as it is, also for root, whom the kernel would let write it.
TEST_F(OxhostTest, AReadOnlyOutputIsRefused) {
  WriteBytes(Path("kept.wav"), {'k', 'e', 'e', 'p'});
  WriteBytes(Path("kept.csv"), {'o', 'l', 'd'});
  // Both files are made read-only, and link.wav points to one of them, so the refusal must look
  // through the link.
  for (const char* name : {"kept.wav", "kept.csv"}) ASSERT_EQ(chmod(Path(name).c_str(), 0444), 0);
  ASSERT_EQ(symlink("kept.wav", Path("link.wav").c_str()), 0);
  const auto before = Snapshot();
  struct Case {
    std::vector<std::string> outputs;
    std::string refused;
  };
  // In the last case the audio output is new and writable, but the read-only trace still refuses
  // the whole render before new.wav is made.
  const Case cases[] = {
      {{"-o", Path("kept.wav")}, Path("kept.wav")},
      {{"-o", Path("link.wav")}, Path("link.wav")},
      {{"-o", Path("new.wav"), "--csv", Path("kept.csv")}, Path("kept.csv")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", OX_DRIFT_LIBRARY, "--seconds", "1"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    ToolRun run = Run(args);
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err,
              "oxhost: cannot write '" + c.refused +
                  "': it is read-only (mode 0444); make it writable (chmod u+w) or choose another path\n");
    EXPECT_EQ(Snapshot(), before);
  }
}

// Samples a file cannot carry faithfully are counted on stderr: those not
// finite (written as they are to a float file; in an integer file as full
// scale, NaN as 0), and those an integer format clips. The counts are the
// float file's, read back.
TEST_F(OxhostTest, NonFiniteAndClippedSamplesAreCounted) {
  WriteAudio(Path("in.wav"), Signal(2, 44100, 3000));
  struct Case {
    std::vector<std::string> settings;
    bool non_finite;  // else: beyond full scale
  };
  // Taking a tenth, Spread and Wet of 3e38 each act as 3e37, and the render yields samples that
  // are not finite. Wet=100 keeps the samples finite but beyond full scale.
  const Case cases[] = {
      {{"--set", "Spread=3e38", "--set", "Wet=3e38"}, true},
      {{"--set", "Wet=100"}, false},
  };
  for (const Case& c : cases) {
    // The trace shows the first setting's value.
    SCOPED_TRACE(c.settings[1]);
    std::vector<std::string> args = {"render", OX_CHORUS_LIBRARY, "-i", Path("in.wav")};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    // Each case is rendered twice with the same settings, once to a float file and once to a
    // 16-bit file. The counts read from the float file are what both warnings must state.
    std::vector<std::string> as_float = args, as_16 = args;
    as_float.insert(as_float.end(), {"-o", Path("float.wav")});
    as_16.insert(as_16.end(), {"-o", Path("int.wav"), "--format", "16"});
    const ToolRun float_run = Run(as_float), int_run = Run(as_16);
    ASSERT_EQ(float_run.code, 0) << float_run.err;
    ASSERT_EQ(int_run.code, 0) << int_run.err;
    const Audio floats = ReadAudio(Path("float.wav")), ints = ReadAudio(Path("int.wav"));
    std::size_t non_finite = 0, beyond = 0;
    for (float sample : floats.frames) {
      non_finite += std::isfinite(sample) ? 0 : 1;
      // Only finite samples count as beyond full scale; infinite ones are counted as not finite
      // instead.
      beyond += std::isfinite(sample) && std::fabs(sample) > 1.0f ? 1 : 0;
    }
    // The 16-bit file must hold only finite samples.
    for (float sample : ints.frames) ASSERT_TRUE(std::isfinite(sample));
    // 3000 stereo frames are 6000 output samples.
    const std::string of = " of 6000 output samples ";
    if (c.non_finite) {
      ASSERT_GT(non_finite, 0u);
      EXPECT_EQ(float_run.err, "oxhost: warning: " + std::to_string(non_finite) + of +
                                   "were not finite (infinite or NaN); written as they are\n");
      // The 16-bit warning about non-finite samples must come first on stderr; the check does not
      // fix what follows it.
      EXPECT_EQ(
          int_run.err.rfind("oxhost: warning: " + std::to_string(non_finite) + of +
                                "were not finite (infinite or NaN); written as full scale (infinite) and "
                                "0 (NaN)\n",
                            0),
          0u)
          << int_run.err;
    } else {
      ASSERT_GT(beyond, 0u);
      EXPECT_EQ(float_run.err, "");
      EXPECT_EQ(int_run.err, "oxhost: warning: " + std::to_string(beyond) + of +
                                 "lay beyond full scale and were clipped to it in the 16-bit file\n");
      for (std::size_t n = 0; n < floats.frames.size(); ++n) {
        // Only positive overshoots are checked: each must read back from the 16-bit file within
        // 1e-4 of 1.0.
        if (floats.frames[n] > 1.0f) {
          ASSERT_NEAR(ints.frames[n], 1.0f, 1e-4) << n;
        }
      }
    }
  }
}

// Messages say what is wrong in words and what to do, naming the value.
TEST_F(OxhostTest, CommandLineMistakesAreAnsweredInWords) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const std::string usage = "(usage: oxhost --help, oxhost COMMAND --help)\n";
  // Each mistake names the value or option and says what to give instead. Mistakes on the command
  // line end with the usage hint, and FLAC's limits on bits and channels give code 3.
  const Case cases[] = {
      {{"render", OX_DRIFT_LIBRARY, "-o", Path("a.wav"), "--seconds", "1", "--seconds", "2"},
       2,
       "oxhost: --seconds is given more than once; give it once\n" + usage},
      {{"-v"},
       2,
       "oxhost: unknown option '-v'; --version prints the version, and a command comes first (info, render "
       "or generate)\n" +
           usage},
      {{"-x"}, 2, "oxhost: unknown option '-x'; a command comes first (info, render or generate)\n" + usage},
      {{}, 2, "oxhost: no command given (use info, render or generate)\n" + usage},
      {{"render", OX_CHORUS_LIBRARY, "--seconds", "1", "-o", Path("a.flac"), "--format", "float"},
       3,
       "oxhost: '" + Path("a.flac") +
           "' cannot hold 2 channels of 32-bit float samples at 44100 Hz (a FLAC file holds 16 or 24 bits "
           "and "
           "at most 8 channels); choose another --format or file type\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
  }
  // 0.00002 s × 44100 Hz is 0.882 frames, rendered as one frame.
  ToolRun one = Run({"render", OX_DRIFT_LIBRARY, "--seconds", "0.00002", "-o", Path("one.wav")});
  ASSERT_EQ(one.code, 0) << one.err;
  // The summary uses "1 sample" in the singular, and 1/44100 s is printed as 2.27e-05.
  EXPECT_EQ(one.out.rfind("rendered 1 sample (2.27e-05 s at 44100 Hz) in ", 0), 0u) << one.out;
  // For a one-frame render, the speed is not printed as "0.0x realtime".
  EXPECT_EQ(one.out.find("0.0x realtime"), std::string::npos) << one.out;
  EXPECT_EQ(Entries(), (std::set<std::string>{"one.wav"}));
}

}  // namespace
