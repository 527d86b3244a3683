// Reading the tool's command line.
#include "oxhost/command_line.h"

#include <gtest/gtest.h>

namespace {

using orvex::oxhost::Command;

// A single render line that uses every option, so each field of Command can be checked after one
// parse.
TEST(CommandLineTest, ReadsARenderWithEveryOption) {
  Command command;
  std::string error;
  // Both value forms are read: "--output=out.flac" and "--block=256" attach the value with '=',
  // the rest take it from the next argument. --set and --at may repeat and collect their values,
  // and --at takes two arguments, seconds and then PIN=VALUE. --ramp comes last, after the module
  // and the output.
  ASSERT_TRUE(orvex::oxhost::ParseCommandLine({"render", "lib.so",      "-i",        "in.wav", "--output=out.flac",
                                        "--set",  "Wet=6",       "--at",      "1.5",    "On|Off=OFF",
                                        "--set",  "13=0.5",      "--seconds", "2.5",    "--rate",
                                        "48000",  "--block=256", "--format",  "24",     "--plot",
                                        "p.png",  "--csv",       "c.csv",     "--at",   "2",
                                        "Wet=1",  "--ramp",      "0.02"},
                                       command, error))
      << error;
  EXPECT_EQ(command.kind, Command::Kind::kRender);
  EXPECT_EQ(command.library, "lib.so");
  EXPECT_EQ(command.input, "in.wav");
  EXPECT_EQ(command.output, "out.flac");
  // The pin part is kept as a string, so "13" stays text here and is not turned into a pin index.
  ASSERT_EQ(command.settings.size(), 2u);
  EXPECT_EQ(command.settings[0].pin, "Wet");
  EXPECT_EQ(command.settings[0].value, "6");
  EXPECT_EQ(command.settings[1].pin, "13");
  // Changes keep the order in which they were given, each holding its time in seconds and a
  // setting like the ones from --set.
  ASSERT_EQ(command.changes.size(), 2u);
  EXPECT_EQ(command.changes[0].seconds, 1.5);
  EXPECT_EQ(command.changes[0].setting.pin, "On|Off");
  EXPECT_EQ(command.changes[0].setting.value, "OFF");
  EXPECT_EQ(command.changes[1].seconds, 2.0);
  EXPECT_EQ(command.changes[1].setting.pin, "Wet");
  EXPECT_EQ(command.ramp_seconds, 0.02);
  EXPECT_EQ(command.seconds, 2.5);
  EXPECT_EQ(command.rate, 48000);
  EXPECT_EQ(command.block, 256);
  // The value of --format is kept as the text given, "24", and not converted to a number.
  EXPECT_EQ(command.format, "24");
  EXPECT_EQ(command.plot, "p.png");
  EXPECT_EQ(command.csv, "c.csv");
}

// One Command is reused across several parses, and each parse sets the fields that this test
// checks.
TEST(CommandLineTest, ReadsInfoGenerateAndHelp) {
  Command command;
  std::string error;
  ASSERT_TRUE(orvex::oxhost::ParseCommandLine({"info", "drift.so"}, command, error)) << error;
  EXPECT_EQ(command.kind, Command::Kind::kInfo);
  EXPECT_EQ(command.library, "drift.so");
  ASSERT_TRUE(orvex::oxhost::ParseCommandLine({"generate", "pluck-chord", "-o", "a.wav", "--seconds", "3"}, command, error));
  EXPECT_EQ(command.kind, Command::Kind::kGenerate);
  EXPECT_EQ(command.signal, "pluck-chord");
  EXPECT_EQ(command.seconds, 3.0);
  // --json may come before the module.
  ASSERT_TRUE(orvex::oxhost::ParseCommandLine({"info", "--json", "drift.so"}, command, error)) << error;
  EXPECT_TRUE(command.json);
  // --version needs no subcommand and no module.
  ASSERT_TRUE(orvex::oxhost::ParseCommandLine({"--version"}, command, error));
  EXPECT_EQ(command.kind, Command::Kind::kVersion);
}

// Asking for help is a successful parse with kind kHelp, and help_text holds the usage. The
// top-level form accepts --help, help and -h, and each subcommand has its own usage.
TEST(CommandLineTest, HelpForTheToolAndForEachCommand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> texts;
  };
  // The render case with a module and an output before --help shows that --help still gives help
  // when a full command comes before it.
  const Case cases[] = {
      {{"--help"}, {"Usage: oxhost [OPTIONS] SUBCOMMAND", "--version", "render", "generate"}},
      {{"help"}, {"Usage: oxhost [OPTIONS] SUBCOMMAND"}},
      {{"-h"}, {"Usage: oxhost [OPTIONS] SUBCOMMAND"}},
      {{"info", "--help"}, {"Usage: oxhost info [OPTIONS] MODULE", "--json"}},
      {{"render", "--help"},
       {"Usage: oxhost render [OPTIONS] MODULE", "--at SECONDS PIN=VALUE", "--ramp SECONDS"}},
      {{"render", "x.so", "-o", "x.wav", "--help"}, {"Usage: oxhost render [OPTIONS] MODULE"}},
      {{"generate", "-h"}, {"Usage: oxhost generate [OPTIONS] SIGNAL", "--format F"}},
  };
  for (const Case& c : cases) {
    // Each case is labelled by its first and last argument, so a failure shows which form of help
    // failed.
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    Command command;
    std::string error;
    ASSERT_TRUE(orvex::oxhost::ParseCommandLine(c.args, command, error)) << error;
    EXPECT_EQ(command.kind, Command::Kind::kHelp);
    for (const std::string& text : c.texts)
      EXPECT_NE(command.help_text.find(text), std::string::npos) << text;
  }
}

// Each bad line must make the parse return false with the expected message inside the error text.
TEST(CommandLineTest, RefusesWhatItCannotRead) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // "-1" after --at is read as a time and refused, not taken as an option. A missing value after
  // -o is reported with the long name --output. "=3" is refused because its pin name is empty. The
  // bounds shown are a positive --seconds, a whole nonzero --rate, a --block from 1 to 65536, and
  // a --ramp of 0 or more. --tail also accepts 'auto'. generate does not accept --set.
  const Case cases[] = {
      {{}, "no command given"},
      {{"play", "x.so"}, "unknown command 'play'"},
      {{"info"}, "info needs a MODULE"},
      {{"info", "a.so", "b.so"}, "'b.so' is not expected: info takes one MODULE"},
      {{"info", "a.so", "--seconds", "1"}, "unknown option '--seconds' for info"},
      {{"render", "a.so"}, "render needs an output file, -o FILE"},
      {{"render", "-o", "x.wav"}, "render needs a MODULE"},
      {{"render", "a.so", "-o"}, "--output needs a value after it: --output FILE"},
      {{"render", "a.so", "-o", "x.wav", "--set", "Wet"}, "'Wet' is not PIN=VALUE"},
      {{"render", "a.so", "-o", "x.wav", "--set", "=3"}, "'=3' is not PIN=VALUE"},
      {{"render", "a.so", "-o", "x.wav", "--at", "1"}, "--at needs a value after it: --at SECONDS PIN=VALUE"},
      {{"render", "a.so", "-o", "x.wav", "--at", "-1", "Wet=1"}, "--at takes a time in seconds"},
      {{"render", "a.so", "-o", "x.wav", "--at", "soon", "Wet=1"}, "--at takes a time in seconds"},
      {{"render", "a.so", "-o", "x.wav", "--seconds", "0"}, "--seconds takes a positive number"},
      {{"render", "a.so", "-o", "x.wav", "--rate", "44100.5"}, "--rate takes a whole number of Hz"},
      {{"render", "a.so", "-o", "x.wav", "--rate", "0"}, "--rate takes a whole number of Hz"},
      {{"render", "a.so", "-o", "x.wav", "--block", "0"}, "--block takes a whole number from 1 to 65536"},
      {{"render", "a.so", "-o", "x.wav", "--ramp", "-0.1"}, "--ramp takes a time in seconds (0 or more)"},
      {{"render", "a.so", "-o", "x.wav", "--tail", "soon"},
       "--tail takes a time in seconds (0 or more) or 'auto'"},
      {{"render", "a.so", "-o", "x.wav", "--loud"}, "unknown option '--loud' for render"},
      {{"generate", "pluck-chord", "-o", "x.wav", "--set", "A=1"}, "unknown option '--set' for generate"},
  };
  for (const Case& c : cases) {
    Command command;
    std::string error;
    SCOPED_TRACE(c.message);
    // The check uses find, so the error may carry more text around the expected message.
    EXPECT_FALSE(orvex::oxhost::ParseCommandLine(c.args, command, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
