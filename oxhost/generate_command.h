#pragma once

#include "oxhost/command_line.h"
#include "oxhost/tool_failure.h"

namespace orvex::oxhost {

// Writes one of the tool's own test signals to the output file.
bool RunGenerate(const Command& command, Failure& failure);

}  // namespace orvex::oxhost
