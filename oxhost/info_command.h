#pragma once

#include <ostream>
#include <string>

#include "host/module_description.h"
#include "oxhost/command_line.h"
#include "oxhost/tool_failure.h"

namespace orvex::oxhost {

// Prints the module's identity and a table of its pins, or both as JSON.
bool RunInfo(const Command& command, std::ostream& out, Failure& failure);

// A pin's default as the user would write it: a choice pin's label.
std::string ShownDefault(const PinDescription& pin);

}  // namespace orvex::oxhost
