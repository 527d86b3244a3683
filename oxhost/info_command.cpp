/*
 * Implements the info command. It loads the module library and its host, opens and closes one
 * instance, and then prints the module's description. The description goes out either as JSON
 * through PrintModuleJson or as aligned text with a pin table and any presets. Padded builds the
 * fixed-width columns. ShownDefault gives a choice pin's default as its label, and the JSON output
 * shares it, so both forms agree.
 */
#include "oxhost/info_command.h"

#include <cstdio>

#include "host/module_host.h"
#include "host/module_library.h"
#include "host/ox_interfaces.h"
#include "host/pin_roles.h"
#include "presets/module_presets.h"
#include "oxhost/module_json.h"
#include "oxhost/pin_range.h"

namespace orvex::oxhost {

namespace {

std::string Padded(const std::string& text, std::size_t width) {
  // Text as long as the width or longer gets a single trailing space, so columns never run
  // together. For example, Padded("in", 5) is "in   " and Padded("longname", 4) is "longname ".
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string Hex(int32_t value) {
  char text[16];
  // Sixteen bytes hold "0x" plus eight hex digits. The cast prints a negative value as its bit
  // pattern, so -1 becomes 0xFFFFFFFF.
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

std::string Role(const PinDescription& pin) {
  if (IsAudioInput(pin)) return "file in";
  if (IsAudioOutput(pin)) return "file out";
  return "";
}

void PrintAbout(const std::string& about, std::ostream& out) {
  std::string::size_type start = 0;
  bool first = true;
  // Only the first line carries the label, and later lines are indented beneath it. An empty text
  // still prints one labelled empty line, and a trailing newline adds one empty continuation line.
  while (start <= about.size()) {
    auto end = about.find('\n', start);
    std::string line = about.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out << (first ? "about       " : "            ") << line << "\n";
    first = false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace

std::string ShownDefault(const PinDescription& pin) {
  PinValue value;
  std::string error;
  // Only a choice pin that has choices and whose default parses is shown by its label. Every other
  // pin, and any default that fails to parse, shows the module's default text as given.
  if (pin.datatype == ox2::DT_ENUM && !pin.choices.empty() && ParseDefaultValue(pin, value, error)) {
    return PinValueText(pin, value);
  }
  return pin.default_text;
}

bool RunInfo(const Command& command, std::ostream& out, Failure& failure) {
  std::string error;
  auto library = ModuleLibrary::Load(command.library, error);
  if (!library) return failure.Set(kExitModule, error);
  auto host = ModuleHost::Load(*library, error);
  if (!host) return failure.Set(kExitModule, error);
  // Opened and closed once, as a host does, so that the instance ends normally.
  if (!host->Open(44100.0f, 1024, error)) return failure.Set(kExitModule, error);
  host->Close();

  const ModuleDescription& description = host->description();
  if (command.json) {
    PrintModuleJson(description, out);
    return true;
  }
  out << "module      " << description.name << "\n";
  out << "id          " << description.id << "\n";
  // Generation 1 is described by its single export. Any other value is described by the two
  // separate exports.
  out << "generation  " << description.generation
      << (description.generation == 1 ? " (export main)" : " (exports getModuleProperties, makeModule)") << "\n";
  out << "flags       " << Hex(description.flags) << "\n";
  PrintAbout(description.about, out);
  out << "pins        " << description.pins.size() << "\n";
  out << "  " << Padded("#", 4) << Padded("dir", 5) << Padded("type", 9) << Padded("name", 24)
      << Padded("default", 14) << Padded("role", 10) << "values\n";
  for (const PinDescription& pin : description.pins) {
    // A module may give an input another direction value; it is an input all the same.
    std::string row = "  " + Padded(std::to_string(pin.number), 4) + Padded(pin.is_output() ? "out" : "in", 5) +
                      Padded(DataTypeName(pin.datatype), 9) + Padded(pin.name, 24) +
                      Padded(pin.has_default ? ShownDefault(pin) : "-", 14) + Padded(Role(pin), 10) +
                      ValuesInWords(pin);
    // Trailing padding is cut off so that rows with an empty role and no values do not end in
    // spaces. Every row holds the pin number, so find_last_not_of always finds a character.
    out << row.substr(0, row.find_last_not_of(' ') + 1) << "\n";
  }
  const std::vector<const Preset*> presets = PresetsOf(description.id);
  // The presets section is printed only when presets exist for this module id.
  if (!presets.empty()) {
    out << "presets     (render --preset NAME)\n";
    for (const Preset* preset : presets) out << "  " << Padded(preset->symbol, 10) << preset->label << "\n";
  }
  out << "Values are written in each pin's own units, as its default: a sample pin's\n"
         "module value is a tenth of the number given (Wet=6 is 0.6); a choice pin\n"
         "takes one of its choices (\"1/3 s\" or 1/3), or a choice's number counted from 0.\n";
  return true;
}

}  // namespace orvex::oxhost
