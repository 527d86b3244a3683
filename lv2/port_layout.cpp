#include "lv2/port_layout.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/number_text.h"
#include "host/ox_interfaces.h"
#include "host/pin_roles.h"
#include "host/pin_value.h"

namespace oxlv2 {

namespace {

using orvex::PinDescription;

// A sample pin's value is a fraction of full scale: 0 to 10 in its units
// unless a range text ("maximum,minimum,...") says otherwise.
constexpr double kFullScale = 10.0;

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

void DescribeSampleControl(const PinDescription& pin, Port& port) {
  port.has_range = true;
  if (!ReadRange(pin.value_list, port.minimum, port.maximum)) {
    port.minimum = 0.0;
    port.maximum = kFullScale;
  }
  if (pin.has_default) orvex::ParseDecimal(pin.default_text, port.default_value);
}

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
  port.minimum = std::min(port.minimum, port.default_value);
  port.maximum = std::max(port.maximum, port.default_value);
}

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

}  // namespace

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
  for (const PinDescription& pin : description.pins) {
    Port port;
    if (!TakePin(pin, port)) continue;
    port.index = static_cast<uint32_t>(ports.size());
    port.pin = pin.number;
    port.name = pin.name;
    port.symbol = SymbolFromName(pin.name);
    const int use = ++uses[port.symbol];
    if (use > 1) port.symbol += "_" + std::to_string(use);
    ports.push_back(port);
  }
  return ports;
}

std::string PluginUri(const std::string& path) {
  const auto slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return "urn:orvex:" + file.substr(0, file.find('.'));
}

}  // namespace oxlv2
