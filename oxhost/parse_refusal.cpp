/*
 * Turns CLI11's refusals into the tool's own wording. RefusalText picks a rewriter by kind: a
 * message ending in " is required" goes to Missing, which names what is needed and adds a working
 * command line from Example; value-count messages go to Mismatched, which takes the option and its
 * value names out of CLI11's text; leftover arguments go to NotExpected. A message whose shape
 * does not match what a rewriter looks for is returned unchanged, so the user always sees some
 * text.
 */
#include "oxhost/parse_refusal.h"

namespace orvex::oxhost {

namespace {

// A command line that works, to show how the missing part is given.
std::string Example(const std::string& command) {
  if (command == "info") return "oxhost info chorus";
  if (command == "generate") return "oxhost generate pluck-chord -o chord.wav";
  // Every command other than info and generate gets the render example.
  return "oxhost render chorus -i in.wav -o out.wav";
}

// CLI11: "MODULE is required", "--output is required".
std::string Missing(const std::string& name, const std::string& command) {
  std::string needed;
  if (name == "MODULE") {
    needed = "a MODULE, a module's name or a library's path";
  } else if (name == "SIGNAL") {
    needed = "the SIGNAL to make (pluck-chord)";
  } else if (name == "--output") {
    needed = "an output file, -o FILE";
  } else {
    // Names other than these three are shown as CLI11 gave them.
    needed = name;
  }
  return command + " needs " + needed + ", as in: " + Example(command);
}

// CLI11: "--at: 2 required SECONDS PIN=VALUE missing",
// "--seconds: At Most 1 required but received 2".
std::string Mismatched(const std::string& what) {
  const auto colon = what.find(": ");
  // Without the "option: " prefix there is nothing to rewrite.
  if (colon == std::string::npos) return what;
  const std::string option = what.substr(0, colon);
  if (what.find("At Most 1", colon) != std::string::npos)
    return option + " is given more than once; give it once";
  const auto required = what.find(" required ", colon);
  const auto missing = what.rfind(" missing");
  // The values are read from between " required " and the last " missing"; if either is absent or
  // they come in the other order, CLI11's text stays.
  if (required == std::string::npos || missing == std::string::npos || missing < required) return what;
  // 10 is the length of " required ": "--at: 2 required SECONDS PIN=VALUE missing" gives "SECONDS
  // PIN=VALUE".
  const std::string values = what.substr(required + 10, missing - required - 10);
  return option + " needs a value after it: " + option + " " + values;
}

std::string NotExpected(const std::vector<std::string>& extras, const std::string& command) {
  const std::string help = "oxhost " + command + " --help";
  for (const std::string& extra : extras) {
    // Any extra that starts with '-' and is longer than one character is reported as an unknown
    // option, ahead of the others; a lone "-" is not an option.
    if (extra.size() > 1 && extra[0] == '-') {
      return "unknown option '" + extra + "' for " + command + " (" + help + " lists its options)";
    }
  }
  // With no extras the quoted argument is empty.
  const std::string first = extras.empty() ? std::string() : extras.front();
  const std::string named = command == "generate" ? "one SIGNAL" : "one MODULE";
  return "'" + first + "' is not expected: " + command + " takes " + named +
         " and options (a value with spaces needs quotes; " + help + ")";
}

}  // namespace

std::string RefusalText(RefusalKind kind, const std::string& what, const std::string& command,
                        const std::vector<std::string>& extras) {
  const std::string suffix = " is required";
  // Only a kRequired message with a command, longer than and ending in " is required", is
  // rewritten; the rest reach the checks below or come back as given.
  if (kind == RefusalKind::kRequired && !command.empty() && what.size() > suffix.size() &&
      what.compare(what.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return Missing(what.substr(0, what.size() - suffix.size()), command);
  }
  if (kind == RefusalKind::kValueCount) return Mismatched(what);
  if (kind == RefusalKind::kNotExpected && !command.empty()) return NotExpected(extras, command);
  return what;
}

}  // namespace orvex::oxhost
