#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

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

// An audio file being written under a temporary name and renamed into place
// by Commit. The container comes from the file's extension (.wav, .flac,
// .aif, .aiff); `sample_format` is "float", "16", "24" or "32", or empty for
// the container's default (float; 24 for FLAC). `frames` is the length to
// be written: a WAV file whose samples would outgrow the 32-bit sizes of its
// header is written as RF64, an AIFF file that would is refused, and writing
// more than a 32-bit header can count fails rather than wrap its sizes.
class AudioWriter {
 public:
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  bool Open(const std::string& path, const std::string& sample_format, int channels, int sample_rate,
            int64_t frames, std::string& error);
  bool Write(const float* frames, int32_t count, std::string& error);
  bool Close(std::string& error);
  // Warning lines for stderr, empty when there is nothing to say: how many
  // samples written were not finite, and how many lay beyond full scale in
  // an integer format (clipped there).
  std::string Warnings() const;
  // Renames the closed file into place; a file never committed is removed.
  bool Commit(std::string& error) { return staged_.Commit(error); }
  StagedFile& staged() { return staged_; }

 private:
  StagedFile staged_;
  SNDFILE* file_ = nullptr;
  int64_t size_limit_ = 0;  // bytes of samples the header can count; 0: no limit
  int64_t bytes_per_frame_ = 0;
  int64_t written_frames_ = 0;
  int channels_ = 0;
  bool integer_ = false;
  std::string sample_format_;
  int64_t non_finite_ = 0;
  int64_t clipped_ = 0;
  std::vector<float> cleaned_;  // a chunk with its NaNs made 0, for an integer file
};

}  // namespace orvex::oxhost
