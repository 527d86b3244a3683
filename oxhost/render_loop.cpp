#include "oxhost/render_loop.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "oxhost/background_job.h"
#include "oxhost/stop_request.h"

namespace orvex::oxhost {

namespace {

constexpr int32_t kChunkFrames = 16384;

// A bar on stderr, redrawn when the whole percentage changes; only when
// stderr is a terminal. A tail that rings out past the expected total holds
// the bar at 100% until it ends.
class ProgressBar {
 public:
  explicit ProgressBar(int64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
  ~ProgressBar() {
    if (shown_ && percent_ >= 0) std::fputs("\r\033[K", stderr);
  }
  void Update(int64_t done) {
    if (!shown_) return;
    const int percent = static_cast<int>(std::min<int64_t>(100, done * 100 / total_));
    if (percent == percent_) return;
    percent_ = percent;
    constexpr int kWidth = 40;
    std::string bar(static_cast<std::size_t>(percent * kWidth / 100), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
  }

 private:
  int64_t total_;
  bool shown_;
  int percent_ = -1;
};

// Runs one chunk of interleaved input frames through the module, block by
// block, into interleaved output frames. The host's buffers stay where they
// are for the instance's life, so they are looked up once.
class ChunkProcessor {
 public:
  ChunkProcessor(ModuleAudio& host, const RenderConnections& connections, QuietEnd* quiet_end)
      : host_(host),
        channels_(connections.reader ? connections.reader->channels() : 0),
        trace_(connections.trace),
        quiet_end_(quiet_end) {
    for (int32_t pin : connections.audio_inputs) inputs_.push_back(host.InputBuffer(pin));
    for (int32_t pin : connections.outputs) outputs_.push_back(host.OutputBuffer(pin));
  }
  std::size_t input_channels() const { return static_cast<std::size_t>(std::max(channels_, 1)); }
  std::size_t output_channels() const { return outputs_.size(); }
  // Whether the tail has fallen quiet: the render ends here.
  bool ended() const { return ended_; }

  // Processes up to `count` frames from sample `position` on; returns how
  // many it made, fewer when the tail fell quiet in this chunk.
  int32_t Process(const float* in, float* out, int32_t count, int64_t position) {
    const int32_t block = host_.block_size();
    for (int32_t start = 0; start < count;) {
      const int32_t length = std::min(block, count - start);
      if (channels_ > 0) Deinterleave(in + static_cast<std::size_t>(start) * channels_, length);
      host_.ProcessBlock(length);
      float* made = out + static_cast<std::size_t>(start) * outputs_.size();
      Interleave(made, length);
      if (trace_) trace_->Add(outputs_, length);
      start += length;
      ended_ = quiet_end_ && quiet_end_->Reached(made, length, outputs_.size(), position + start - length);
      if (ended_) return start;
    }
    return count;
  }

 private:
  // A mono file feeds every audio input.
  void Deinterleave(const float* in, int32_t count) {
    for (std::size_t a = 0; a < inputs_.size(); ++a) {
      const std::size_t channel = channels_ == 1 ? 0 : a;
      float* buffer = inputs_[a];
      for (int32_t i = 0; i < count; ++i) buffer[i] = in[i * channels_ + channel];
    }
  }
  void Interleave(float* out, int32_t count) const {
    const std::size_t stride = outputs_.size();
    for (std::size_t o = 0; o < stride; ++o) {
      const float* buffer = outputs_[o];
      for (int32_t i = 0; i < count; ++i) out[i * stride + o] = buffer[i];
    }
  }

  ModuleAudio& host_;
  const int channels_;
  SignalTrace* trace_;
  QuietEnd* quiet_end_;
  bool ended_ = false;
  std::vector<float*> inputs_;
  std::vector<const float*> outputs_;
};

}  // namespace

bool RenderChunks(ModuleAudio& host, const RenderConnections& connections, const RenderSpan& span,
                  int64_t& rendered, Failure& failure) {
  ChunkProcessor processor(host, connections, span.quiet_end);
  const int32_t block = host.block_size();
  const int32_t chunk = block * std::max<int32_t>(1, kChunkFrames / block);
  const int64_t chunks = (span.most + chunk - 1) / chunk;
  auto frames_in = [&](int64_t index) {
    return static_cast<int32_t>(std::min<int64_t>(chunk, span.most - index * chunk));
  };
  // Chunk k is read into and written from slot k % 2.
  std::array<std::vector<float>, 2> in, out;
  for (int slot = 0; slot < 2; ++slot) {
    in[slot].resize(static_cast<std::size_t>(chunk) * processor.input_channels());
    out[slot].resize(static_cast<std::size_t>(chunk) * processor.output_channels());
  }
  // The file's part of the chunk, then silence.
  auto read = [&](int64_t index, std::string& error) {
    if (!connections.reader) return true;
    const auto from_file =
        static_cast<int32_t>(std::clamp<int64_t>(span.input_frames - index * chunk, 0, frames_in(index)));
    std::vector<float>& frames = in[index % 2];
    const std::size_t channels = processor.input_channels();
    std::fill(frames.begin() + static_cast<std::ptrdiff_t>(from_file * channels), frames.end(), 0.0f);
    return from_file == 0 || connections.reader->Read(frames.data(), from_file, error);
  };
  auto write = [&](int64_t index, int32_t count, std::string& error) {
    return connections.writer->Write(out[index % 2].data(), count, error);
  };

  std::string error;
  if (!read(0, error)) return failure.Set(kExitFile, error);
  ProgressBar progress(span.frames);
  BackgroundJob files;
  int64_t index = 0;
  int32_t made = 0;
  for (; index < chunks; ++index) {
    if (StopRequested(failure)) return false;
    std::string file_error;
    bool files_done = true;
    files.Start([&, index] {
      files_done = (index == 0 || write(index - 1, chunk, file_error)) &&
                   (index + 1 == chunks || read(index + 1, file_error));
    });
    made = processor.Process(in[index % 2].data(), out[index % 2].data(), frames_in(index), index * chunk);
    files.Wait();
    if (!files_done) return failure.Set(kExitFile, file_error);
    progress.Update(index * chunk + made);
    if (processor.ended()) break;
  }
  const int64_t last = std::min(index, chunks - 1);
  if (!write(last, made, error)) return failure.Set(kExitFile, error);
  rendered = last * chunk + made;
  return true;
}

}  // namespace orvex::oxhost
