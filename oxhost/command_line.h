#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxhost/output_format.h"

namespace orvex::oxhost {

// "PIN=VALUE" as given on the command line; the pin by number or name.
struct PinSetting {
  std::string pin;
  std::string value;
};

// "--at SECONDS PIN=VALUE".
struct TimedSetting {
  double seconds = 0.0;
  PinSetting setting;
};

struct Command {
  enum class Kind { kHelp, kVersion, kInfo, kRender, kGenerate };
  Kind kind = Kind::kHelp;
  std::string help_text;  // help: what to print
  std::string library;    // info, render
  std::string signal;     // generate: which signal
  bool json = false;      // info: as JSON
  std::string input;
  std::string output;
  std::string format;
  std::string type;     // the output's type in place of its extension; required with "-o -"
  bool dither = true;   // 16-bit (and narrower) output dithered
  std::string plot;
  std::string csv;
  std::string preset;  // render: a preset's settings first, then --set's
  std::vector<PinSetting> settings;
  std::vector<TimedSetting> changes;
  double ramp_seconds = 0.0;      // 0: a change is a step
  double seconds = 0.0;           // 0: not given
  double tail_seconds = 0.0;      // render: silence fed after the input, for the module to ring out
  bool tail_until_quiet = false;  // render: "--tail auto", until the output falls quiet
  int32_t rate = 0;               // 0: not given
  int32_t block = 1024;
  bool has_tail() const { return tail_seconds > 0.0 || tail_until_quiet; }
};

// The audio output the command asks for.
OutputRequest OutputRequestOf(const Command& command);

// Reads the arguments after the program name. Returns false with a one-line
// `error` for anything it cannot accept. "--help" after the program name or
// a command gives kHelp with the help text of either.
bool ParseCommandLine(const std::vector<std::string>& args, Command& command, std::string& error);

// The project's version number ("1.0.0").
const char* VersionText();

}  // namespace orvex::oxhost
