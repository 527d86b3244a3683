#pragma once

#include "oxhost/command_line.h"
#include "oxhost/tool_failure.h"

namespace orvex::oxhost {

// Checks the files a render names before any work is done: no output may be
// the input or another output (the same file, also under another path or
// through a link; exit 2), and no output may be a directory (exit 3).
bool CheckRenderPaths(const Command& command, Failure& failure);

}  // namespace orvex::oxhost
