#pragma once

#include <cstdint>

#include "oxhost/command_line.h"
#include "oxhost/tool_failure.h"

namespace orvex::oxhost {

struct RenderSummary {
  int64_t frames = 0;
  int64_t tail_frames = 0;  // of them, the tail's (after the input or --seconds)
  int32_t sample_rate = 0;
  double wall_seconds = 0.0;    // the whole command
  double render_seconds = 0.0;  // the module at work, files read and written as it goes
};

// Renders through the library's module from the command's input file (or
// silence, or nothing), and its tail, to its output file, plus the CSV
// trace and the plot when asked. Nothing is left at any output path unless
// everything succeeded.
bool RunRender(const Command& command, RenderSummary& summary, Failure& failure);

}  // namespace orvex::oxhost
