#pragma once

#include <cstdint>
#include <vector>

#include "host/module_host.h"
#include "oxhost/audio_file.h"
#include "oxhost/quiet_end.h"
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

// How long a render runs. The first `input_frames` samples come from the
// reader (silence past its end), the rest is silence: a tail that lets the
// module ring out. A render lasts `frames` samples; with `quiet_end` it goes
// on, up to `most`, until the block where the output fell quiet.
struct RenderSpan {
  int64_t input_frames = 0;
  int64_t frames = 0;
  int64_t most = 0;
  QuietEnd* quiet_end = nullptr;
};

// Renders the span through the open host's audio face, block by block, and
// tells how many samples it made. The files are read and written a chunk of
// whole blocks (at least 16384 frames) at a time on a thread of their own:
// while the module processes one chunk, the next is read and the previous
// one written, two chunks of memory each way. The output is the same as
// reading, processing and writing one after the other. Stops between chunks
// when a signal asks to.
bool RenderChunks(ModuleAudio& host, const RenderConnections& connections, const RenderSpan& span,
                  int64_t& rendered, Failure& failure);

}  // namespace orvex::oxhost
