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
// stderr is a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(int64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
  ~ProgressBar() {
    if (shown_ && percent_ >= 0) std::fputs("\r\033[K", stderr);
  }
  void Update(int64_t done) {
    if (!shown_) return;
    int percent = static_cast<int>(done * 100 / total_);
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
  ChunkProcessor(ModuleAudio& host, const RenderConnections& connections)
      : host_(host),
        channels_(connections.reader ? connections.reader->channels() : 0),
        trace_(connections.trace) {
    for (int32_t pin : connections.audio_inputs) inputs_.push_back(host.InputBuffer(pin));
    for (int32_t pin : connections.outputs) outputs_.push_back(host.OutputBuffer(pin));
  }
  std::size_t input_channels() const { return static_cast<std::size_t>(std::max(channels_, 1)); }
  std::size_t output_channels() const { return outputs_.size(); }

  void Process(const float* in, float* out, int32_t count) {
    const int32_t block = host_.block_size();
    for (int32_t start = 0; start < count; start += block) {
      const int32_t length = std::min(block, count - start);
      if (channels_ > 0) Deinterleave(in + static_cast<std::size_t>(start) * channels_, length);
      host_.ProcessBlock(length);
      Interleave(out + static_cast<std::size_t>(start) * outputs_.size(), length);
      if (trace_) trace_->Add(outputs_, length);
    }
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
  std::vector<float*> inputs_;
  std::vector<const float*> outputs_;
};

}  // namespace

bool RenderChunks(ModuleAudio& host, const RenderConnections& connections, int64_t frames, Failure& failure) {
  ChunkProcessor processor(host, connections);
  const int32_t block = host.block_size();
  const int32_t chunk = block * std::max<int32_t>(1, kChunkFrames / block);
  const int64_t chunks = (frames + chunk - 1) / chunk;
  auto frames_in = [&](int64_t index) {
    return static_cast<int32_t>(std::min<int64_t>(chunk, frames - index * chunk));
  };
  // Chunk k is read into and written from slot k % 2.
  std::array<std::vector<float>, 2> in, out;
  for (int slot = 0; slot < 2; ++slot) {
    in[slot].resize(static_cast<std::size_t>(chunk) * processor.input_channels());
    out[slot].resize(static_cast<std::size_t>(chunk) * processor.output_channels());
  }
  auto read = [&](int64_t index, std::string& error) {
    return !connections.reader || connections.reader->Read(in[index % 2].data(), frames_in(index), error);
  };
  auto write = [&](int64_t index, std::string& error) {
    return connections.writer->Write(out[index % 2].data(), frames_in(index), error);
  };

  std::string error;
  if (!read(0, error)) return failure.Set(kExitFile, error);
  ProgressBar progress(frames);
  BackgroundJob files;
  for (int64_t index = 0; index < chunks; ++index) {
    if (StopRequested(failure)) return false;
    std::string file_error;
    bool files_done = true;
    files.Start([&, index] {
      files_done = (index == 0 || write(index - 1, file_error)) &&
                   (index + 1 == chunks || read(index + 1, file_error));
    });
    processor.Process(in[index % 2].data(), out[index % 2].data(), frames_in(index));
    files.Wait();
    if (!files_done) return failure.Set(kExitFile, file_error);
    progress.Update(index * chunk + frames_in(index));
  }
  if (!write(chunks - 1, error)) return failure.Set(kExitFile, error);
  return true;
}

}  // namespace orvex::oxhost
