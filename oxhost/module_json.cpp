/*
 * Builds JSON text by hand. JsonString quotes and escapes module texts, PinJson builds one pin
 * object, and PrintModuleJson writes the module fields followed by one pin per line. Defaults come
 * from ShownDefault, so the JSON agrees with the info table.
 */
#include "oxhost/module_json.h"

#include <cstdio>

#include "host/number_text.h"
#include "host/ox_interfaces.h"
#include "host/pin_roles.h"
#include "oxhost/info_command.h"
#include "oxhost/pin_range.h"

namespace orvex::oxhost {

namespace {

std::string JsonNumber(double number) {
  // Numbers are written with fifteen significant digits.
  return GeneralText(number, 15);
}

std::string Role(const PinDescription& pin) {
  if (IsAudioInput(pin)) return JsonString("file in");
  if (IsAudioOutput(pin)) return JsonString("file out");
  // A pin with no role gets an unquoted JSON null rather than an empty string.
  return "null";
}

std::string Choices(const PinDescription& pin) {
  std::string text = "[";
  for (const Choice& choice : pin.choices) {
    // text holds only "[" until the first choice is added, so this size test puts commas only
    // between items.
    if (text.size() > 1) text += ", ";
    text += "{\"label\": " + JsonString(choice.label) + ", \"value\": " + std::to_string(choice.value) + "}";
  }
  return text + "]";
}

std::string PinJson(const PinDescription& pin, const std::string& default_text) {
  std::string text = "{\"number\": " + std::to_string(pin.number);
  text += ", \"direction\": " + JsonString(pin.is_input() ? "in" : "out");
  text += ", \"direction_value\": " + std::to_string(pin.direction);
  text += ", \"type\": " + JsonString(DataTypeName(pin.datatype));
  text += ", \"datatype\": " + std::to_string(pin.datatype);
  text += ", \"name\": " + JsonString(pin.name);
  text += ", \"default\": " + (pin.has_default ? JsonString(default_text) : std::string("null"));
  text += ", \"role\": " + Role(pin);
  text += ", \"value_list\": " + JsonString(pin.value_list);
  text += ", \"flags\": " + std::to_string(pin.flags);
  double low = 0.0, high = 0.0;
  // A pin gets either choices or a range, never both. A choice pin with an empty choice list falls
  // through to the range check.
  if (pin.datatype == ox2::DT_ENUM && !pin.choices.empty()) {
    text += ", \"choices\": " + Choices(pin);
  } else if (SampleRange(pin, low, high)) {
    text += ", \"range\": [" + JsonNumber(low) + ", " + JsonNumber(high) + "]";
  }
  return text + "}";
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void PrintModuleJson(const ModuleDescription& description, std::ostream& out) {
  out << "{\n  \"module\": " << JsonString(description.name) << ",\n  \"id\": " << JsonString(description.id)
      << ",\n  \"generation\": " << description.generation << ",\n  \"flags\": " << description.flags
      << ",\n  \"about\": " << JsonString(description.about) << ",\n  \"pins\": [";
  for (const PinDescription& pin : description.pins) {
    // A comma goes before every pin except number 0. The list is well formed when the pins are
    // numbered from 0 in order.
    out << (pin.number == 0 ? "\n    " : ",\n    ") << PinJson(pin, ShownDefault(pin));
  }
  out << "\n  ]\n}\n";
}

}  // namespace orvex::oxhost
