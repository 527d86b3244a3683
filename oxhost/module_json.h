#pragma once

#include <ostream>
#include <string>

#include "host/module_description.h"

namespace orvex::oxhost {

// A text as a JSON string, quotes included. Module texts are 8-bit without a
// stated encoding: bytes from 0x80 up are read as Latin-1 (\u00XX), so the
// result is valid JSON whatever the module wrote.
std::string JsonString(const std::string& text);

// The module and its pins as one JSON object, one pin per line:
// {"module", "id", "generation", "flags", "about", "pins": [{"number",
// "direction" ("in"/"out"), "direction_value", "type", "datatype", "name",
// "default" (as `info` shows it, or null), "role" ("file in"/"file out"/
// null), "value_list", "flags", and "choices" [{"label", "value"}] for choice
// pins or "range" [low, high] for sample pins with a range}]}.
void PrintModuleJson(const ModuleDescription& description, std::ostream& out);

}  // namespace orvex::oxhost
