/*
 * Turns a module description's pins into LV2 ports in pin order: audio outputs, audio inputs, and
 * settable input pins as control ports. Other pins are skipped, and ports are numbered
 * consecutively. Each control takes its range, default and integer, toggle or choice form from its
 * datatype. A unique symbol, a unit from the name's suffix, a stereo group and the bridge's
 * PluginFacts overrides follow. PortValue and PortNumber convert between port numbers and pin
 * values, including the bypass toggle.
 */
#include "lv2/port_layout.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/number_text.h"
#include "host/ox_interfaces.h"
#include "host/pin_roles.h"
#include "host/pin_value.h"
#include "lv2/plugin_facts.h"

namespace oxlv2 {

namespace {

using orvex::PinDescription;

// A sample pin's value is a fraction of full scale: 0 to 10 in its units
// unless a range text ("maximum,minimum,...") says otherwise.
constexpr double kFullScale = 10.0;

// The text gives the maximum first: "20,-5,..." yields minimum -5 and maximum 20. Fails without a
// comma, when a number does not parse, or when low is not below high, as with "5,10".
bool ReadRange(const std::string& text, double& minimum, double& maximum) {
  const auto first = text.find(',');
  if (first == std::string::npos) return false;
  const auto second = text.find(',', first + 1);
  double high = 0.0, low = 0.0;
  if (!orvex::ParseDecimal(text.substr(0, first), high) ||
      !orvex::ParseDecimal(text.substr(first + 1, second - first - 1), low) || !(low < high)) {
    return false;
  }
  minimum = low;
  maximum = high;
  return true;
}

// A sample control always gets a range, 0 to 10 when the pin's text gives none.
void DescribeSampleControl(const PinDescription& pin, Port& port) {
  port.has_range = true;
  if (!ReadRange(pin.value_list, port.minimum, port.maximum)) {
    port.minimum = 0.0;
    port.maximum = kFullScale;
  }
  if (pin.has_default) orvex::ParseDecimal(pin.default_text, port.default_value);
}

// Booleans become 0/1 toggles. Enums span their lowest to highest choice value: choices 2, 5 and
// -1 give -1 to 5. Other whole pins get a range only when their text parses.
void DescribeWholeControl(const PinDescription& pin, Port& port) {
  port.integer = true;
  orvex::PinValue value;
  std::string error;
  if (orvex::ParseDefaultValue(pin, value, error)) port.default_value = value.integer;
  if (pin.datatype == ox2::DT_BOOL) {
    port.toggled = true;
    port.has_range = true;
    port.maximum = 1.0;
  } else if (pin.datatype == ox2::DT_ENUM && !pin.choices.empty()) {
    port.choices = pin.choices;
    const auto [lowest, highest] = std::minmax_element(
        pin.choices.begin(), pin.choices.end(),
        [](const orvex::Choice& a, const orvex::Choice& b) { return a.value < b.value; });
    port.has_range = true;
    port.minimum = lowest->value;
    port.maximum = highest->value;
  } else {
    port.has_range = ReadRange(pin.value_list, port.minimum, port.maximum);
  }
}

// A default the range does not hold widens it.
void HoldDefaultInRange(Port& port) {
  if (!port.has_range) return;
  // A range of 0 to 10 with a default of 12 becomes 0 to 12.
  port.minimum = std::min(port.minimum, port.default_value);
  port.maximum = std::max(port.maximum, port.default_value);
}

// Returning false leaves the pin without a port, so it takes no index.
bool TakePin(const PinDescription& pin, Port& port) {
  if (orvex::IsAudioOutput(pin)) {
    port.kind = PortKind::kAudioOutput;
    return true;
  }
  if (orvex::IsAudioInput(pin)) {
    port.kind = PortKind::kAudioInput;
    return true;
  }
  if (!pin.is_input() || !orvex::IsSettable(pin)) return false;
  port.kind = PortKind::kControlInput;
  if (pin.datatype == ox2::DT_FSAMPLE) {
    DescribeSampleControl(pin, port);
  } else {
    DescribeWholeControl(pin, port);
  }
  HoldDefaultInRange(port);
  return true;
}

// The unit a pin's name ends in, as LV2 names it.
std::string UnitOfName(const std::string& name) {
  // Matched without regard to case: "Rate(Hz)" gives units:hz, and a name with none of these
  // suffixes gives an empty unit.
  const struct {
    const char* suffix;
    const char* unit;
  } units[] = {{"(ms)", "units:ms"}, {"(hz)", "units:hz"}, {"(s)", "units:s"}};
  std::string lower;
  for (unsigned char c : name) lower += static_cast<char>(std::tolower(c));
  for (const auto& unit : units) {
    const std::string suffix = unit.suffix;
    if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
      return unit.unit;
  }
  return "";
}

// An audio port named "<prefix> L" or "<prefix> R" is that side of the
// stereo group "<prefix>".
void FindStereoSide(Port& port) {
  const std::string& name = port.name;
  // Controls are never grouped, and at least one character must precede the space. For example,
  // "Audio In L" joins group "audio_in" as its left side.
  if (port.kind == PortKind::kControlInput || name.size() < 3 || name[name.size() - 2] != ' ') return;
  const char side = name.back();
  if (side != 'L' && side != 'R') return;
  port.group = SymbolFromName(name.substr(0, name.size() - 2));
  port.side = side == 'L' ? "left" : "right";
}

// Zero when no choice carries the label.
int32_t ChoiceValue(const PinDescription& pin, const char* label) {
  for (const orvex::Choice& choice : pin.choices) {
    if (choice.label == label) return choice.value;
  }
  return 0;
}

// Fact fields override what the pin gave. A bypass fact makes the port a 0/1 toggle, keeps the
// pin's ON and OFF choice values, and maps the default to 0 only when it equals OFF. The final
// widening covers a facts range that excludes the default.
void ApplyFacts(const PortFacts& facts, const PinDescription& pin, Port& port) {
  if (facts.name) port.name = facts.name;
  if (facts.has_range) {
    port.has_range = true;
    port.minimum = facts.minimum;
    port.maximum = facts.maximum;
  }
  if (facts.enabled) {
    port.enabled = true;
    port.on_value = ChoiceValue(pin, "ON");
    port.off_value = ChoiceValue(pin, "OFF");
    port.symbol = "enabled";
    port.toggled = true;
    port.choices.clear();
    port.minimum = 0.0;
    port.maximum = 1.0;
    port.default_value = port.default_value == port.off_value ? 0.0 : 1.0;
  }
  HoldDefaultInRange(port);
}

}  // namespace

orvex::PinValue PortValue(const Port& port, const PinDescription& pin, float number) {
  if (!port.enabled) return orvex::PinValueFromNumber(pin, number);
  orvex::PinValue value;
  // Above 0.5 sends the ON choice, so 1.0 sends on_value and 0.0 sends off_value.
  value.integer = number > 0.5f ? port.on_value : port.off_value;
  return value;
}

// The reverse direction, for a pin value given as text. On a bypass port, only the ON value reads
// as 1; any other value reads as 0.
bool PortNumber(const Port& port, const PinDescription& pin, const std::string& text, double& number,
                std::string& error) {
  orvex::PinValue value;
  if (!orvex::ParsePinValue(pin, text, value, error)) return false;
  if (port.enabled) {
    number = value.integer == port.on_value ? 1.0 : 0.0;
  } else if (pin.datatype == ox2::DT_FSAMPLE) {
    orvex::ParseDecimal(text, number);  // the very number typed, not its float's tenth times ten
  } else {
    number = value.integer;
  }
  return true;
}

// A fraction label becomes its decimal: "1/4" gives "0.25". Anything else, or a denominator that
// is not positive such as "3/0", comes back unchanged.
std::string ScalePointLabel(const std::string& label) {
  const auto slash = label.find('/');
  double numerator = 0.0, denominator = 0.0;
  if (slash == std::string::npos || !orvex::ParseDecimal(label.substr(0, slash), numerator) ||
      !orvex::ParseDecimal(label.substr(slash + 1), denominator) || !(denominator > 0.0)) {
    return label;
  }
  return orvex::FixedText(numerator / denominator, 2);
}

// Each run of non-ASCII-alphanumerics becomes one underscore between words, and leading runs are
// dropped: "Pan Rate(Hz)" gives "pan_rate_hz". An empty symbol or one starting with a digit gets a
// "pin_" prefix, so "2nd" gives "pin_2nd". "!!" gives "pin_", which the trailing trim turns into
// "pin".
std::string SymbolFromName(const std::string& name) {
  std::string symbol;
  bool gap = false;
  for (unsigned char c : name) {
    if (std::isalnum(c) && c < 0x80) {
      if (gap && !symbol.empty()) symbol += '_';
      symbol += static_cast<char>(std::tolower(c));
      gap = false;
    } else {
      gap = true;
    }
  }
  if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) symbol = "pin_" + symbol;
  if (symbol.back() == '_') symbol.pop_back();
  return symbol;
}

std::vector<Port> LayOutPorts(const orvex::ModuleDescription& description) {
  std::vector<Port> ports;
  std::map<std::string, int> uses;  // how often each symbol was taken
  const PluginFacts* facts = FactsFor(description);
  for (const PinDescription& pin : description.pins) {
    Port port;
    if (!TakePin(pin, port)) continue;
    port.index = static_cast<uint32_t>(ports.size());
    port.pin = pin.number;
    port.name = pin.name;
    port.symbol = SymbolFromName(pin.name);
    const int use = ++uses[port.symbol];
    // Repeated symbols are numbered by occurrence: the second "gain" becomes "gain_2", the third
    // "gain_3".
    if (use > 1) port.symbol += "_" + std::to_string(use);
    port.unit = UnitOfName(pin.name);
    FindStereoSide(port);
    if (facts) {
      for (const PortFacts& pin_facts : facts->ports) {
        if (pin_facts.pin == pin.number) ApplyFacts(pin_facts, pin, port);
      }
    }
    ports.push_back(port);
  }
  return ports;
}

// The file name up to its first dot: "/b/modules/chorus.so" gives "urn:orvex:chorus", and "a.b.so"
// gives "urn:orvex:a".
std::string PluginUri(const std::string& path) {
  const auto slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return "urn:orvex:" + file.substr(0, file.find('.'));
}

}  // namespace oxlv2
