#pragma once

#include "host/tool/command_line.h"
#include "host/tool/tool_failure.h"

namespace oxhost {

// Checks the files a render names before any work is done: no output may be
// the input or another output (the same file, also under another path or
// through a link; exit 2), and no output may be a directory (exit 3).
bool CheckRenderPaths(const Command& command, Failure& failure);

}  // namespace oxhost
