/*
 * Turns the tool's arguments into a Command with CLI11. It declares the info, render and generate
 * subcommands and collects numbers and PIN=VALUE texts as raw strings. Convert then checks and
 * converts them with the project's own parsers and messages. Before CLI11 runs, a leading
 * --version and an unknown first word are handled by hand, and a leading "help" becomes --help.
 * CLI11's exceptions become either kHelp with the help text or a one-line error chosen by the
 * position of the first word and the class of the failure.
 */
#include "oxhost/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "host/number_text.h"
#include "oxhost/parse_refusal.h"

namespace orvex::oxhost {

namespace {

// The upper bounds for --rate and --block; ParseWholeInRange makes 1 the lower bound of both.
constexpr int32_t kHighestRate = 1000000;
constexpr int32_t kLargestBlock = 65536;

const char* const kValuesNote =
    "PIN is a pin's number or name (any case); VALUE is in the pin's own units, as its\n"
    "default: sample pins in tenths (Wet=6 is 0.6), choice pins a label or its number.\n"
    "Files: .wav .rf64 .w64 .flac .aif/.aiff .caf .au/.snd (lossless; --format float, 16, 24 or 32, default\n"
    "float, FLAC 24; 16 bits dithered) and .ogg/.oga .opus .mp3 (lossy). -o - --type T: to standard output.\n"
    "MODULE is a module's name (chorus), looked up in OXHOST_MODULE_PATH, ~/.local/lib/orvex-modules and\n"
    "beside oxhost, or a library's path. The manual: man oxhost (oxhost.md with the package's manuals).";

// What CLI11 collects; checked and converted into a Command afterwards, so
// that numbers are read the same way everywhere and refusals say what is wrong.
struct RawArguments {
  std::string positional;
  std::vector<std::string> settings;
  std::vector<std::pair<std::string, std::string>> changes;
  std::string seconds, rate, block, ramp, tail;
};

// The text splits at its first '=', so "Mix=a=b" gives pin "Mix" and value "a=b". An empty pin is
// refused, but an empty value, as in "Wet=", is kept.
bool ParseSetting(const std::string& text, PinSetting& setting, std::string& error) {
  auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    error = "'" + text + "' is not PIN=VALUE";
    return false;
  }
  setting.pin = text.substr(0, equals);
  setting.value = text.substr(equals + 1);
  return true;
}

bool ParseTime(const std::string& option, const std::string& text, bool zero_allowed, double& seconds,
               std::string& error) {
  // Negative times are always refused, and zero only where zero_allowed; for example, "--seconds
  // 0" fails while "--ramp 0" passes.
  if (ParseDecimal(text, seconds) && (seconds > 0.0 || (zero_allowed && seconds == 0.0))) return true;
  error = option +
          (zero_allowed ? " takes a time in seconds (0 or more), not '" : " takes a positive number, not '") +
          text + "'";
  return false;
}

// "--tail SECONDS" or "--tail auto".
bool ParseTail(const std::string& text, Command& command, std::string& error) {
  command.tail_until_quiet = text == "auto";
  // A failed ParseTime writes its own error, which the next line replaces with one that also names
  // 'auto'.
  if (command.tail_until_quiet || ParseTime("--tail", text, true, command.tail_seconds, error)) return true;
  error = "--tail takes a time in seconds (0 or more) or 'auto', not '" + text + "'";
  return false;
}

bool ParseWholeInRange(const std::string& option, const std::string& what, const std::string& text,
                       int32_t highest, int32_t& number, std::string& error) {
  // For example, --rate 0 and 1000001 are refused and 1000000 is accepted; `what` ends in a space
  // or is empty, so the message reads evenly either way.
  if (ParseWholeNumber(text, number) && number >= 1 && number <= highest) return true;
  error = option + " takes a whole number " + what + "from 1 to " + std::to_string(highest) + ", not '" +
          text + "'";
  return false;
}

// Fields are converted in a fixed order (settings, --at changes, seconds, ramp, tail, rate, the
// standard-output check, block), and the first failure stops with its error.
bool Convert(const RawArguments& raw, Command& command, std::string& error) {
  for (const std::string& text : raw.settings) {
    PinSetting setting;
    if (!ParseSetting(text, setting, error)) return false;
    command.settings.push_back(setting);
  }
  // Each --at gives a pair of words: the time, then PIN=VALUE.
  for (const auto& [when, text] : raw.changes) {
    TimedSetting change;
    if (!ParseTime("--at", when, true, change.seconds, error) || !ParseSetting(text, change.setting, error)) {
      return false;
    }
    command.changes.push_back(change);
  }
  if (!raw.seconds.empty() && !ParseTime("--seconds", raw.seconds, false, command.seconds, error))
    return false;
  if (!raw.ramp.empty() && !ParseTime("--ramp", raw.ramp, true, command.ramp_seconds, error)) return false;
  if (!raw.tail.empty() && !ParseTail(raw.tail, command, error)) return false;
  if (!raw.rate.empty() &&
      !ParseWholeInRange("--rate", "of Hz ", raw.rate, kHighestRate, command.rate, error)) {
    return false;
  }
  // The output path goes into Command directly, so this rule is checked here rather than by CLI11.
  if (command.output == "-" && command.type.empty()) {
    error = "-o - writes to standard output: give its type with --type (" + StreamTypes() + ")";
    return false;
  }
  return raw.block.empty() ||
         ParseWholeInRange("--block", "", raw.block, kLargestBlock, command.block, error);
}

// CLI11 names a subcommand's refusal after the subcommand, so its kind is
// told by its class.
RefusalKind KindOf(const CLI::ParseError& failure) {
  // Each cast tests one CLI11 class in turn; any other failure falls through to kOther.
  if (dynamic_cast<const CLI::RequiredError*>(&failure)) return RefusalKind::kRequired;
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&failure)) return RefusalKind::kValueCount;
  if (dynamic_cast<const CLI::ExtrasError*>(&failure)) return RefusalKind::kNotExpected;
  return RefusalKind::kOther;
}

// Shared by render and generate, both writing to the same Command and RawArguments fields.
void AddOutputOptions(CLI::App& app, Command& command, RawArguments& raw) {
  app.add_option("-o,--output", command.output,
                 "the audio file to write; - for standard output (with --type)")
      ->required()
      ->type_name("FILE");
  app.add_option("--seconds", raw.seconds, "the length in seconds")->type_name("N");
  app.add_option("--rate", raw.rate, "the sample rate (default 44100, or the input's)")->type_name("HZ");
  app.add_option("--format", command.format, "float, 16, 24 or 32 (default float, FLAC 24)")->type_name("F");
  app.add_option("--type", command.type, "the output's type, in place of its extension (wav, flac, ogg, ...)")
      ->type_name("T");
  // The leading '!' makes --no-dither set command.dither to false.
  app.add_flag("!--no-dither", command.dither, "16-bit samples without the dither");
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, Command& command, std::string& error) {
  // Reset first, so defaults such as block 1024 and dither hold whatever came before.
  command = Command();
  RawArguments raw;
  CLI::App app("oxhost: describes a module library and renders audio through its module.", "oxhost");
  app.footer(kValuesNote);
  // Exactly one subcommand must be given, or parse throws.
  app.require_subcommand(1);
  app.add_flag("--version", "print the version and exit");

  CLI::App* info = app.add_subcommand("info", "the module's identity and its pins");
  info->add_option("MODULE", command.library, "a module's name or a library's path")
      ->required()
      ->type_name("");
  info->add_flag("--json", command.json, "as JSON, for scripts");

  CLI::App* render = app.add_subcommand("render", "audio through the module, from a file or silence");
  render->footer(kValuesNote);
  render->add_option("MODULE", command.library, "a module's name or a library's path")
      ->required()
      ->type_name("");
  render
      ->add_option("-i,--input", command.input,
                   "the audio for the module's audio inputs; - for standard input")
      ->type_name("FILE");
  AddOutputOptions(*render, command, raw);
  render->add_option("--preset", command.preset, "start from one of the module's presets (see info)")
      ->type_name("NAME");
  render->add_option("--set", raw.settings, "an input's starting value")->type_name("PIN=VALUE");
  render->add_option("--at", raw.changes, "a change at that time")->type_name("SECONDS PIN=VALUE");
  render->add_option("--ramp", raw.ramp, "sample pins move to each --at value over this time")
      ->type_name("SECONDS");
  render->add_option("--tail", raw.tail, "after the input, let the module ring out so long, or until silent")
      ->type_name("SECONDS|auto");
  render->add_option("--block", raw.block, "the block size (default 1024)")->type_name("N");
  render->add_option("--csv", command.csv, "the outputs as numbers")->type_name("FILE");
  render->add_option("--plot", command.plot, "the outputs drawn with gnuplot")
      ->type_name("FILE.png|FILE.svg");

  CLI::App* generate = app.add_subcommand("generate", "one of the tool's test signals (pluck-chord)");
  generate->add_option("SIGNAL", command.signal, "pluck-chord")->required()->type_name("");
  AddOutputOptions(*generate, command, raw);

  // Only --version as the very first word short-cuts here; elsewhere it is parsed as an ordinary
  // flag.
  if (!args.empty() && args[0] == "--version") {
    command.kind = Command::Kind::kVersion;
    return true;
  }
  const auto is_command = [&](const std::string& word) {
    const auto commands = app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == word; });
    return word == "help" || !commands.empty();
  };
  // A first word that is neither an option nor a known command is refused before CLI11 sees it; an
  // empty first word counts as unknown.
  if (!args.empty() && args[0][0] != '-' && !is_command(args[0])) {
    error = "unknown command '" + args[0] + "' (use info, render or generate)";
    return false;
  }
  // "oxhost help" is "oxhost --help".
  std::vector<std::string> words = {"oxhost"};
  // words.size() is 1 only for the first argument, so only a leading "help" is turned into --help.
  for (const std::string& arg : args) words.push_back(words.size() == 1 && arg == "help" ? "--help" : arg);
  std::vector<const char*> argv;
  // The pointers stay valid because `words` is not changed again while argv is used.
  for (const std::string& word : words) argv.push_back(word.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    command.kind = Command::Kind::kHelp;
    command.help_text = app.help();
    return true;
  } catch (const CLI::ParseError& failure) {
    if (args.empty()) {
      error = "no command given (use info, render or generate)";
    } else if (args[0][0] == '-' && !app.got_subcommand(info) && !app.got_subcommand(render) &&
               !app.got_subcommand(generate)) {
      // Here the first word was an option and no subcommand was reached; -v or -V gets a hint
      // toward --version.
      const bool version_meant = args[0] == "-v" || args[0] == "-V";
      error = "unknown option '" + args[0] + "'; " +
              (version_meant ? "--version prints the version, and " : "") +
              "a command comes first (info, render or generate)";
    } else {
      // The first word that names a subcommand, skipping "help", tells RefusalText which command
      // failed, and app.remaining(true) adds the words left unparsed.
      const auto named = std::find_if(
          args.begin(), args.end(), [&](const std::string& arg) { return arg != "help" && is_command(arg); });
      error = RefusalText(KindOf(failure), failure.what(), named == args.end() ? "" : *named,
                          app.remaining(true));
    }
    return false;
  }
  // parse succeeded with exactly one subcommand, so whichever was parsed decides the kind.
  command.kind = info->parsed()     ? Command::Kind::kInfo
                 : render->parsed() ? Command::Kind::kRender
                                    : Command::Kind::kGenerate;
  return Convert(raw, command, error);
}

OutputRequest OutputRequestOf(const Command& command) {
  // The length counts as known unless --tail auto lets the render run until the output falls
  // quiet.
  return {command.output, command.type, command.format, command.dither, !command.tail_until_quiet};
}

const char* VersionText() {
  return OX_VERSION;
}

}  // namespace orvex::oxhost
