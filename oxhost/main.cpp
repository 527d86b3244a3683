// oxhost: describes a module library and renders audio through its module.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/number_text.h"
#include "oxhost/command_line.h"
#include "oxhost/generate_command.h"
#include "oxhost/info_command.h"
#include "oxhost/render_command.h"
#include "oxhost/stop_request.h"

namespace oxhost = orvex::oxhost;

namespace {

// A standard descriptor the caller closed would be handed out again to the
// first file the tool opens, which would then take whatever is printed; such
// a descriptor is opened on /dev/null instead.
void OpenClosedStandardDescriptors() {
  for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);
  }
}

int Fail(const oxhost::Failure& failure) {
  std::fprintf(stderr, "oxhost: %s\n", failure.message.c_str());
  return failure.code;
}

}  // namespace

int main(int argc, char** argv) {
  // The user's locale, as the host applications the modules run in take it:
  // system messages in the user's language. Every number the tool reads or
  // writes stays in the C form whatever LC_NUMERIC says (host/number_text.h).
  std::setlocale(LC_ALL, "");
  OpenClosedStandardDescriptors();
  oxhost::CatchStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  oxhost::Command command;
  std::string error;
  if (!oxhost::ParseCommandLine(args, command, error)) {
    std::fprintf(stderr, "oxhost: %s\n(usage: oxhost --help, oxhost COMMAND --help)\n", error.c_str());
    return oxhost::kExitUsage;
  }
  oxhost::Failure failure;
  switch (command.kind) {
    case oxhost::Command::Kind::kHelp:
      std::fputs(command.help_text.c_str(), stdout);
      return oxhost::kExitOk;
    case oxhost::Command::Kind::kVersion:
      std::printf("oxhost %s\n", oxhost::VersionText());
      return oxhost::kExitOk;
    case oxhost::Command::Kind::kInfo:
      return oxhost::RunInfo(command, std::cout, failure) ? oxhost::kExitOk : Fail(failure);
    case oxhost::Command::Kind::kGenerate:
      if (!oxhost::RunGenerate(command, failure)) return Fail(failure);
      std::printf("wrote %s\n", command.output.c_str());
      return oxhost::kExitOk;
    case oxhost::Command::Kind::kRender:
      break;
  }
  oxhost::RenderSummary summary;
  if (!oxhost::RunRender(command, summary, failure)) return Fail(failure);
  const double audio_seconds = static_cast<double>(summary.frames) / summary.sample_rate;
  const double speed = summary.wall_seconds > 0.0 ? audio_seconds / summary.wall_seconds : 0.0;
  const std::string closing = "rendered " + std::to_string(summary.frames) + " samples (" +
                              orvex::FixedText(audio_seconds, 3) + " s at " + std::to_string(summary.sample_rate) +
                              " Hz) in " + orvex::FixedText(summary.wall_seconds, 3) + " s wall time, " +
                              orvex::FixedText(speed, 1) + "x realtime\n";
  std::fputs(closing.c_str(), stdout);
  return oxhost::kExitOk;
}
