/*
 * Reads and writes audio through libsndfile as interleaved float frames, with a named path or a
 * standard stream at either end. AudioReader::Open copies a pipe or terminal into an unlinked
 * temporary file so that libsndfile can seek it. It recounts frames by reading them when the
 * header's length is doubtful, and Read then fills chunks, padding with silence past the end.
 * AudioWriter::Open picks the format with ChooseOutputFormat and opens a staged file, a duplicate
 * of standard output, or a HeaderFirstStream. Write tallies non-finite and clipped samples before
 * WriteSamples converts them. Close comes after the last Write and before Commit.
 */
#include "oxhost/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "oxhost/ogg_serial.h"
#include "oxhost/wav_header.h"

namespace orvex::oxhost {

AudioReader::~AudioReader() {
  // The descriptor was handed over with SF_TRUE, so sf_close closes it too; for spooled input that
  // releases the unlinked temporary file.
  if (file_) sf_close(file_);
}

namespace {

// A temporary file for a stream's bytes, removed at once: it goes when its
// descriptor is closed, however the tool ends.
int AnonymousFile(std::string& error) {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/oxhost-input-XXXXXX";
  // mkstemp rewrites the six X's in place, so it needs a writable, NUL-terminated buffer, not the
  // string's const data.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  int descriptor = mkstemp(path.data());
  if (descriptor < 0) {
    error = std::string("cannot make a temporary file in '") + (folder && *folder ? folder : "/tmp") +
            "' for it (set TMPDIR to a folder with space): " + std::strerror(errno);
    return -1;
  }
  unlink(path.data());
  return descriptor;
}

// Copies everything the stream sends into `file` and rewinds it.
bool Spool(int stream, int file, int64_t& bytes, std::string& error) {
  bytes = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(stream, buffer.data(), buffer.size());
    // A zero-byte read is the end of the stream; an input that sends nothing leaves `bytes` at 0.
    if (got == 0) break;
    if (got < 0) {
      error = std::strerror(errno);  // EINTR too: a signal that stops the tool
      return false;
    }
    // write may take fewer bytes than asked, so the rest of this read is offered again until all
    // `got` bytes are in the file.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(file, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        error = std::string("cannot keep it in a temporary file: ") + std::strerror(errno);
        return false;
      }
      done += put;
    }
    bytes += got;
  }
  // Rewound so that libsndfile parses from the first byte.
  if (lseek(file, 0, SEEK_SET) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool AudioReader::Open(const std::string& path, std::string& error) {
  path_ = path;
  // Cleared before sf_open_fd, because in read mode libsndfile expects a zeroed SF_INFO except for
  // raw formats.
  info_ = SF_INFO{};
  const bool standard_input = path == "-";
  const std::string named = standard_input ? "standard input" : "input '" + path + "'";
  auto fail = [&](const std::string& why) {
    error = "cannot read " + named + ": " + why;
    return false;
  };
  // Standard input is duplicated so that the descriptor libsndfile later closes is never
  // descriptor 0 itself.
  int descriptor = standard_input ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return fail(std::strerror(errno));
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    close(descriptor);
    return fail(std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    close(descriptor);
    return fail("it is a directory");
  }
  // A pipe, a terminal or a socket is read to its end first and kept in a
  // temporary file: its length is known only then, and some formats (FLAC)
  // are decoded only from a file that can be searched.
  const bool stream = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
  int64_t arrived = 0;
  if (stream) {
    const int kept = AnonymousFile(error);
    if (kept < 0) {
      close(descriptor);
      error = "cannot read " + named + ": " + error;
      return false;
    }
    std::string why;
    // Whether or not spooling worked, the original descriptor is closed and the temporary file's
    // descriptor takes its place.
    const bool spooled = Spool(descriptor, kept, arrived, why);
    close(descriptor);
    descriptor = kept;
    if (!spooled) {
      close(descriptor);
      return fail(why);
    }
  }
  file_ = sf_open_fd(descriptor, SFM_READ, &info_, SF_TRUE);
  if (!file_) {
    const std::string why = sf_strerror(nullptr);
    // The unknown-format message is reworded, and any other message loses its trailing periods and
    // spaces, so "Bad header." becomes "Bad header". A stream that sent no bytes adds " (nothing
    // arrived)" to either.
    return fail((why == "Format not recognised." ? "not an audio file libsndfile reads"
                                                   : why.substr(0, why.find_last_not_of(". ") + 1)) +
                (stream && arrived == 0 ? " (nothing arrived)" : ""));
  }
  if (info_.channels < 1) return fail("it has no channels");
  // A stream's header may not know its length (a WAV header written before
  // its samples, a FLAC stream without a total), and libsndfile then takes a
  // length the data does not have: the frames are counted by reading them.
  if (stream || info_.frames >= std::numeric_limits<int32_t>::max()) {
    // Counting covers every stream, and any header claiming INT32_MAX frames or more; scratch
    // holds 16384 frames of every channel, 32768 floats for stereo.
    std::vector<float> scratch(static_cast<std::size_t>(info_.channels) * 16384);
    int64_t counted = 0;
    // For example, 40000 frames come back as 16384, 16384 and 7232, then 0 ends the loop.
    for (sf_count_t got; (got = sf_readf_float(file_, scratch.data(), 16384)) > 0;) counted += got;
    if (sf_error(file_) != SF_ERR_NO_ERROR || sf_seek(file_, 0, SEEK_SET) != 0) {
      return fail(sf_strerror(file_));
    }
    // The counted length replaces the header's, and the rewind above makes Read start at frame 0.
    info_.frames = counted;
  }
  return true;
}

bool AudioReader::Read(float* frames, int32_t count, std::string& error) {
  sf_count_t got = 0;
  // Once a short read has been seen, libsndfile is not asked again, and every later call yields
  // only silence.
  if (!at_end_) {
    got = sf_readf_float(file_, frames, count);
    if (sf_error(file_) != SF_ERR_NO_ERROR) {
      error = "cannot read " + (path_ == "-" ? std::string("standard input") : "input '" + path_ + "'") + ": " +
              sf_strerror(file_);
      return false;
    }
    if (got < count) at_end_ = true;
  }
  // Everything after the frames read is zeroed; for stereo with count 1024 and got 300, samples
  // 600 to 2047 become 0.0.
  std::fill(frames + got * info_.channels, frames + static_cast<int64_t>(count) * info_.channels, 0.0f);
  return true;
}

namespace {

// Lossy encoders at a quality that keeps music transparent to most ears,
// set as libsndfile's compression level (0 best, 1 smallest): Vorbis at
// about its quality 5 (160 kbit/s for stereo), Opus at about 128 kbit/s for
// stereo, MP3 at a variable bit rate, LAME's -V 2 (about 190 kbit/s).
void SetEncoderQuality(SNDFILE* file, int format) {
  double level = 0.5;
  if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) {
    level = 0.77;
  } else if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III) {
    int mode = SF_BITRATE_MODE_VARIABLE;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    level = 0.2;
  }
  sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
}

}  // namespace

AudioWriter::AudioWriter() = default;

AudioWriter::~AudioWriter() {
  if (file_) sf_close(file_);
}

bool AudioWriter::Open(const OutputRequest& request, int channels, int sample_rate, int64_t frames,
                       std::string& error) {
  if (!ChooseOutputFormat(request, channels, sample_rate, frames, format_, error)) return false;
  channels_ = channels;
  standard_output_ = request.path == "-";
  named_ = standard_output_ ? "standard output" : "'" + request.path + "'";
  // Only an integer format (bits above 0) gets a quantizer; WriteSamples uses it for nothing else.
  if (format_.bits > 0) quantizer_ = SampleQuantizer(format_.bits, format_.dithered);
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sample_rate;
  info.format = format_.format;
  if (!(standard_output_ ? OpenStandardOutput(info, request.length_known, error) : OpenFile(request.path, info, error)))
    return false;
  // No peak chunk: it carries the time of writing, and two renders of the
  // same command are to write the same bytes.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  if (format_.lossy) SetEncoderQuality(file_, format_.format);
  std::string why;
  // Only header-first standard output has stream_; for example, 1000 stereo frames at 2 bytes a
  // sample announce 4000 data bytes.
  if (stream_ && !stream_->SendHeader(frames, frames * channels_ * BytesPerSample(format_), why)) {
    error = CannotWrite(why);
    return false;
  }
  return true;
}

bool AudioWriter::OpenFile(const std::string& path, SF_INFO& info, std::string& error) {
  // staged_ creates the file under a temporary name that Commit later renames, and Create reports
  // its own error.
  const int descriptor = staged_.Create(path, error);
  if (descriptor < 0) return false;
  file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
  if (!file_) {
    error = CannotWrite(sf_strerror(nullptr));
    return false;
  }
  return true;
}

bool AudioWriter::OpenStandardOutput(SF_INFO& info, bool length_known, std::string& error) {
  const Streaming streaming = StreamingOf(format_);
  // A header-first stream needs its length up front, and OutputRequestOf marks the length unknown
  // only for --tail auto.
  if (streaming == Streaming::kHeaderFirst && !length_known) {
    error = CannotWrite(std::string("a ") + format_.name +
                        " stream gives its length first, and --tail auto ends only when the output falls quiet;"
                        " give --tail SECONDS, write to a file with -o FILE, or stream a type written as it comes"
                        " (flac, au, ogg, opus, mp3)");
    return false;
  }
  struct stat status;
  // Standard output redirected to a regular file can be seeked, so a format completed after its
  // samples can still go there.
  const bool seekable = fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
  if (streaming == Streaming::kImpossible && !seekable) {
    error = CannotWrite(std::string("a ") + format_.name +
                        " file is completed after its samples, which a pipe cannot take; stream one of " +
                        StreamTypes() + ", or redirect standard output to a file");
    return false;
  }
  if (streaming != Streaming::kHeaderFirst) {
    // Duplicated so that sf_close closes the copy and leaves descriptor 1 open.
    const int descriptor = dup(STDOUT_FILENO);
    file_ = descriptor < 0 ? nullptr : sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
      if (descriptor >= 0) close(descriptor);
      error = CannotWrite(descriptor < 0 ? std::strerror(errno) : sf_strerror(nullptr));
      return false;
    }
    return true;
  }
  // stream_ is the sink that libsndfile writes through by callbacks; Open and Close read its
  // header and Failure through the same object.
  stream_ = std::make_unique<HeaderFirstStream>(STDOUT_FILENO);
  file_ = sf_open_virtual(&HeaderFirstStream::Callbacks(), SFM_WRITE, &info, stream_.get());
  if (!file_) {
    error = CannotWrite(sf_strerror(nullptr));
    return false;
  }
  return true;
}

std::string AudioWriter::CannotWrite(const std::string& why) const {
  return "cannot write " + named_ + ": " + why;
}

bool AudioWriter::Write(const float* frames, int32_t count, std::string& error) {
  // The running total includes this chunk before the check, so a chunk that would cross the limit
  // is refused whole.
  written_frames_ += count;
  if (format_.size_limit > 0 && written_frames_ * channels_ * BytesPerSample(format_) > format_.size_limit) {
    error = CannotWrite("the file would outgrow the 4 GiB its header can count");
    return false;
  }
  // Counted for the user.
  const std::size_t samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(channels_);
  // A non-finite sample counts only as non-finite, and clipping counts only for integer formats.
  for (std::size_t i = 0; i < samples; ++i) {
    const float sample = frames[i];
    if (!std::isfinite(sample)) {
      ++non_finite_;
    } else if (format_.bits > 0 && std::fabs(sample) > 1.0f) {
      ++clipped_;
    }
  }
  if (!WriteSamples(frames, count)) {
    const std::string stream_failure = stream_ ? stream_->Failure() : "";
    error = CannotWrite(stream_failure.empty() ? sf_strerror(file_) : stream_failure);
    return false;
  }
  return true;
}

bool AudioWriter::WriteSamples(const float* frames, int32_t count) {
  const std::size_t samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(channels_);
  if (format_.bits > 0) {
    if (integers_.size() < samples) integers_.resize(samples);
    quantizer_.Convert(frames, integers_.data(), samples);
    return sf_writef_int(file_, integers_.data(), count) == count;
  }
  // non_finite_ is cumulative, so after the first non-finite sample every later chunk of a lossy
  // file is copied and cleaned.
  if (format_.lossy && non_finite_ > 0) {
    // An encoder is given full scale for an infinite sample and 0 for a NaN.
    cleaned_.assign(frames, frames + samples);
    // NaN is tested first because clamp cannot order it; the clamp sends +inf to 1.0 and -inf to
    // -1.0, and also limits finite samples to ±1.0.
    for (float& sample : cleaned_) sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
    frames = cleaned_.data();
  }
  return sf_writef_float(file_, frames, count) == count;
}

std::string AudioWriter::Warnings() const {
  const std::string total = std::to_string(written_frames_ * channels_);
  std::string warnings;
  if (non_finite_ > 0) {
    warnings += "oxhost: warning: " + std::to_string(non_finite_) + " of " + total +
                " output samples were not finite (infinite or NaN); " +
                (format_.bits > 0 || format_.lossy ? "written as full scale (infinite) and 0 (NaN)\n"
                                                   : "written as they are\n");
  }
  if (clipped_ > 0) {
    warnings += "oxhost: warning: " + std::to_string(clipped_) + " of " + total +
                " output samples lay beyond full scale and were clipped to it in the " +
                std::to_string(format_.bits) + "-bit file\n";
  }
  return warnings;
}

bool AudioWriter::Close(std::string& error) {
  std::string why;
  // sf_close flushes the last data, so it runs before the stream's failure is read; file_ is
  // cleared so that the destructor does not close it again.
  const int closed = sf_close(file_);
  file_ = nullptr;
  const std::string stream_failure = stream_ ? stream_->Failure() : "";
  if (closed != 0 || !stream_failure.empty()) {
    error = CannotWrite(stream_failure.empty() ? sf_error_number(closed) : stream_failure);
    return false;
  }
  if (standard_output_) return true;
  const std::string& path = staged_.temporary_path();
  // A header-first format is tidied as WAV; otherwise the container type picks the step, and types
  // other than WAV and Ogg get none.
  switch (StreamingOf(format_) == Streaming::kHeaderFirst ? SF_FORMAT_WAV : format_.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      // Tidied on the temporary path, before Commit renames it into place.
      if (!TidyWavFile(path, why)) {
        error = CannotWrite(why);
        return false;
      }
      return true;
    case SF_FORMAT_OGG:
      return StampOggSerial(path, named_, error);
    default:
      return true;
  }
}

}  // namespace orvex::oxhost
