/*
 * Writes pluck-chord, the only signal it knows, as mono audio, 6 seconds at 44100 Hz unless
 * --seconds or --rate say otherwise. The writer is opened before any rendering, so a refused
 * output fails at once.
 */
#include "oxhost/generate_command.h"

#include <cmath>
#include <vector>

#include "oxhost/audio_file.h"
#include "oxhost/pluck_chord.h"
#include "oxhost/stop_request.h"

namespace orvex::oxhost {

namespace {

constexpr double kDefaultSeconds = 6.0;
constexpr int32_t kDefaultRate = 44100;
constexpr int32_t kChunk = 65536;

}  // namespace

// The chord is made twice: once to find its peak, once to write it scaled,
// a chunk at a time. A signal stops either pass between chunks.
bool RunGenerate(const Command& command, Failure& failure) {
  if (command.signal != "pluck-chord") {
    return failure.Set(kExitUsage,
                       "unknown signal '" + command.signal + "' (oxhost can generate pluck-chord)");
  }
  const int32_t rate = command.rate != 0 ? command.rate : kDefaultRate;
  const double seconds = command.seconds > 0.0 ? command.seconds : kDefaultSeconds;
  // For example, 6 s at 44100 Hz rounds to 264600 frames; 0.00001 s rounds to 0 and is refused
  // below.
  const double length = std::round(seconds * rate);
  if (length < 1.0 || length > 1.0e9) return failure.Set(kExitUsage, "--seconds gives no usable length");
  const auto frames = static_cast<int64_t>(length);

  std::string error;
  AudioWriter writer;
  if (!writer.Open(OutputRequestOf(command), 1, rate, frames, error)) return failure.Set(kExitFile, error);
  std::vector<float> chunk(kChunk);
  float peak = 0.0f;
  // Each pass uses its own PluckChord built with the same arguments.
  PluckChord measured(frames, rate);
  for (int64_t done = 0; done < frames; done += kChunk) {
    if (StopRequested(failure)) return false;
    const auto count = static_cast<int32_t>(std::min<int64_t>(kChunk, frames - done));
    measured.Render(chunk.data(), count);
    for (int32_t n = 0; n < count; ++n) peak = std::fmax(peak, std::fabs(chunk[n]));
  }
  // For example, a measured peak of 0.5 gives a scale of twice kPluckChordPeak; an all-zero chord
  // keeps scale 1 and is not multiplied.
  const float scale = peak > 0.0f ? kPluckChordPeak / peak : 1.0f;
  PluckChord written(frames, rate);
  for (int64_t done = 0; done < frames; done += kChunk) {
    if (StopRequested(failure)) return false;
    const auto count = static_cast<int32_t>(std::min<int64_t>(kChunk, frames - done));
    written.Render(chunk.data(), count);
    if (peak > 0.0f) {
      for (int32_t n = 0; n < count; ++n) chunk[n] *= scale;
    }
    if (!writer.Write(chunk.data(), count, error)) return failure.Set(kExitFile, error);
  }
  // Close comes before Commit. A stop after Close returns without committing, and per the header a
  // file that is never committed is removed.
  if (!writer.Close(error)) return failure.Set(kExitFile, error);
  if (StopRequested(failure)) return false;
  if (!writer.to_standard_output() && !writer.Commit(error)) return failure.Set(kExitFile, error);
  return true;
}

}  // namespace orvex::oxhost
