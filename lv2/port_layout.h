// How a module's pins appear as the ports of an LV2 plug-in. The bridge
// maps ports to pins with it and the description generator writes the
// plug-in's Turtle from it, so the binary and its description agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/module_description.h"
#include "host/pin_value.h"

namespace oxlv2 {

enum class PortKind {
  kAudioInput,    // a sample input the module takes its audio from
  kAudioOutput,   // every sample output
  kControlInput,  // every other pin the host can set
};

struct Port {
  uint32_t index = 0;  // the LV2 port index
  int32_t pin = 0;     // the module's pin number
  PortKind kind = PortKind::kControlInput;
  std::string symbol;
  std::string name;
  // Control inputs, in the pin's own units (a sample pin's module value is a
  // tenth of them); the default is what the module starts from.
  bool integer = false;  // choice, integer and switch pins
  bool toggled = false;  // switch pins
  bool has_range = false;
  double default_value = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
  std::vector<orvex::Choice> choices;  // one scale point each (choice pins)
  // What hosts show besides: the unit the pin's name gives ("units:ms",
  // "units:hz", "units:s"; empty without), the stereo group of an audio
  // port ("in", "out") with its side ("left", "right").
  std::string unit;
  std::string group;
  std::string side;
  // The host's bypass switch: 1 enabled, 0 bypassed; the pin takes the
  // value of its ON or its OFF choice.
  bool enabled = false;
  int32_t on_value = 0;
  int32_t off_value = 0;
};

// One port per pin the host streams or sets, in pin order; pins of other
// data types get none. The plug-in's facts (plugin_facts.h) rename, widen
// and designate ports where they say so.
std::vector<Port> LayOutPorts(const orvex::ModuleDescription& description);

// The number a control port carries for `text`, a value as `oxhost --set`
// reads it (a number in the pin's units, a choice's label or number); false
// with `error` set when the text is no value of the pin.
bool PortNumber(const Port& port, const orvex::PinDescription& pin, const std::string& text, double& number,
                std::string& error);

// The number a control port carries as the pin's value.
orvex::PinValue PortValue(const Port& port, const orvex::PinDescription& pin, float number);

// A scale-point label as hosts show it: a fraction ("1/100") as the decimal
// it stands for with two decimals ("0.01", "0.10"), since some hosts read a
// label's leading number and Ardour drops one-decimal ones; any other label
// unchanged.
std::string ScalePointLabel(const std::string& label);

// A port symbol from a pin name: lower case letters and digits, each run of
// other characters one underscore, none leading or trailing; "pin_" is put
// before a name that would start with a digit or be empty.
std::string SymbolFromName(const std::string& name);

// The plug-in URI of the module library at `path`: "urn:orvex:" and the
// file's name without its folder and extension.
std::string PluginUri(const std::string& path);

}  // namespace oxlv2
