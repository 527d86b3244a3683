#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxhost/header_first_stream.h"
#include "oxhost/output_format.h"
#include "oxhost/sample_quantizer.h"
#include "oxhost/staged_file.h"

namespace orvex::oxhost {

// An audio file being read, frames of interleaved 32-bit floats.
class AudioReader {
 public:
  AudioReader() = default;
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  bool Open(const std::string& path, std::string& error);
  int channels() const { return info_.channels; }
  int sample_rate() const { return info_.samplerate; }
  int64_t frames() const { return info_.frames; }
  // Reads up to `count` frames into `frames`; past the end of the file the
  // rest is filled with silence. False with `error` set on a read error.
  bool Read(float* frames, int32_t count, std::string& error);

 private:
  std::string path_;
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  bool at_end_ = false;
};

// An audio output being written: a file under a temporary name, renamed
// into place by Commit, or standard output (path "-"), written as it comes.
// The container comes from the request's type or the path's extension
// (see ChooseOutputFormat); `frames` is the length to be written, which
// sizes a header that must come first on a pipe, and writing more than a
// 32-bit header can count fails rather than wrap its sizes.
class AudioWriter {
 public:
  AudioWriter();
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  bool Open(const OutputRequest& request, int channels, int sample_rate, int64_t frames, std::string& error);
  bool Write(const float* frames, int32_t count, std::string& error);
  bool Close(std::string& error);
  // Warning lines for stderr, empty when there is nothing to say: how many
  // samples written were not finite, and how many lay beyond full scale in
  // an integer format (clipped there).
  std::string Warnings() const;
  bool to_standard_output() const { return standard_output_; }
  // Renames the closed file into place; a file never committed is removed.
  bool Commit(std::string& error) { return staged_.Commit(error); }
  StagedFile& staged() { return staged_; }

 private:
  bool OpenFile(const std::string& path, SF_INFO& info, std::string& error);
  bool OpenStandardOutput(SF_INFO& info, bool length_known, std::string& error);
  bool WriteSamples(const float* frames, int32_t count);
  std::string CannotWrite(const std::string& why) const;

  StagedFile staged_;
  std::unique_ptr<HeaderFirstStream> stream_;  // standard output that needs its header first
  bool standard_output_ = false;
  std::string named_;                          // "'path'" or "standard output", for messages
  SNDFILE* file_ = nullptr;
  OutputFormat format_;
  SampleQuantizer quantizer_;
  int64_t written_frames_ = 0;
  int channels_ = 0;
  int64_t non_finite_ = 0;
  int64_t clipped_ = 0;
  std::vector<float> cleaned_;     // a chunk with its NaNs made 0, for a lossy file
  std::vector<int32_t> integers_;  // a chunk as an integer file's samples
};

}  // namespace orvex::oxhost
