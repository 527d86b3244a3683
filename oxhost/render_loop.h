#pragma once

#include <cstdint>
#include <vector>

#include "host/module_host.h"
#include "oxhost/audio_file.h"
#include "oxhost/signal_trace.h"
#include "oxhost/tool_failure.h"

namespace orvex::oxhost {

// What the render loop connects: the module's audio inputs fed from the
// reader (none without one), its sample outputs written to the writer (and
// the trace, when there is one).
struct RenderConnections {
  std::vector<int32_t> audio_inputs;
  std::vector<int32_t> outputs;
  AudioReader* reader = nullptr;
  AudioWriter* writer = nullptr;
  SignalTrace* trace = nullptr;
};

// Renders `frames` samples through the open host's audio face, block by
// block. The files
// are read and written a chunk of whole blocks (at least 16384 frames) at a
// time on a thread of their own: while the module processes one chunk, the
// next is read and the previous one written, two chunks of memory each way.
// The output is the same as reading, processing and writing one after the
// other. Stops between chunks when a signal asks to.
bool RenderChunks(ModuleAudio& host, const RenderConnections& connections, int64_t frames, Failure& failure);

}  // namespace orvex::oxhost
