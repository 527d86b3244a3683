// oxhost: describes a module library and renders audio through its module.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/number_text.h"
#include "oxhost/command_line.h"
#include "oxhost/generate_command.h"
#include "oxhost/info_command.h"
#include "oxhost/module_search.h"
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

// What a command prints to standard output is what it is for (help, the
// version, a module's description): a write that failed, to a full disk
// say, fails the command. A reader that went away (`| head -1`) ends it as
// a shell expects of a pipe, quietly with 128 + SIGPIPE.
// `errno` is cleared before the command prints, so that it tells why a
// write failed, whenever that was.
int FinishStandardOutput() {
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int why_failed = errno;
  if (flushed && std::cout.good() && std::ferror(stdout) == 0) return oxhost::kExitOk;
  oxhost::Failure stopped;
  if (oxhost::StopRequested(stopped)) {
    if (stopped.code != oxhost::kExitSignalBase + SIGPIPE)
      std::fprintf(stderr, "oxhost: %s\n", stopped.message.c_str());
    return stopped.code;
  }
  const char* why = why_failed != 0 ? std::strerror(why_failed) : "the write failed";
  std::fprintf(stderr, "oxhost: cannot write to standard output: %s\n", why);
  return oxhost::kExitFile;
}

std::string SecondsText(double seconds) {
  return seconds >= 0.001 ? orvex::FixedText(seconds, 3) : orvex::GeneralText(seconds, 3);
}

// "rendered 264600 samples (6.000 s at 44100 Hz) in 0.031 s wall time,
// 1500.0x realtime". The speed compares the audio with the time the module
// and the files took, not the start; a render shorter than kTimedSeconds
// is too short for it to mean anything and gets none. One decimal for a
// render faster than real time, three significant digits for a slower one.
std::string ClosingLine(const oxhost::RenderSummary& summary) {
  constexpr double kTimedSeconds = 0.01;
  const double audio_seconds = static_cast<double>(summary.frames) / summary.sample_rate;
  const double tail_seconds = static_cast<double>(summary.tail_frames) / summary.sample_rate;
  std::string line = "rendered " + std::to_string(summary.frames) +
                     (summary.frames == 1 ? " sample (" : " samples (") + SecondsText(audio_seconds) +
                     " s at " + std::to_string(summary.sample_rate) + " Hz" +
                     (summary.tail_frames > 0 ? ", of it a " + SecondsText(tail_seconds) + " s tail" : "") +
                     ") in " + orvex::FixedText(summary.wall_seconds, 3) + " s wall time";
  if (audio_seconds < kTimedSeconds || summary.render_seconds <= 0.0) return line + "\n";
  const double speed = audio_seconds / summary.render_seconds;
  return line + ", " + (speed >= 1.0 ? orvex::FixedText(speed, 1) : orvex::GeneralText(speed, 3)) +
         "x realtime\n";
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
  // A module given by name ("chorus") is looked up where modules are installed.
  if ((command.kind == oxhost::Command::Kind::kInfo || command.kind == oxhost::Command::Kind::kRender) &&
      !oxhost::ResolveModuleLibrary(command.library, failure)) {
    return Fail(failure);
  }
  errno = 0;
  switch (command.kind) {
    case oxhost::Command::Kind::kHelp:
      std::fputs(command.help_text.c_str(), stdout);
      return FinishStandardOutput();
    case oxhost::Command::Kind::kVersion:
      std::printf("oxhost %s\n", oxhost::VersionText());
      return FinishStandardOutput();
    case oxhost::Command::Kind::kInfo:
      return oxhost::RunInfo(command, std::cout, failure) ? FinishStandardOutput() : Fail(failure);
    case oxhost::Command::Kind::kGenerate:
      if (!oxhost::RunGenerate(command, failure)) return Fail(failure);
      std::fprintf(command.output == "-" ? stderr : stdout, "wrote %s\n", command.output.c_str());
      return oxhost::kExitOk;
    case oxhost::Command::Kind::kRender:
      break;
  }
  oxhost::RenderSummary summary;
  if (!oxhost::RunRender(command, summary, failure)) return Fail(failure);
  const std::string closing = ClosingLine(summary);
  // Standard output may be the audio itself.
  std::fputs(closing.c_str(), command.output == "-" ? stderr : stdout);
  return oxhost::kExitOk;
}
