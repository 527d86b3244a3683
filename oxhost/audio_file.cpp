#include "oxhost/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "host/number_text.h"

namespace orvex::oxhost {

namespace {

std::string Extension(const std::string& path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool ContainerFor(const std::string& path, int& container, std::string& error) {
  std::string extension = Extension(path);
  if (extension == "wav") {
    container = SF_FORMAT_WAV;
  } else if (extension == "flac") {
    container = SF_FORMAT_FLAC;
  } else if (extension == "aif" || extension == "aiff") {
    container = SF_FORMAT_AIFF;
  } else {
    error = "unsupported output file type '" + path + "' (use .wav, .flac, .aif or .aiff)";
    return false;
  }
  return true;
}

bool SampleFormatFor(const std::string& name, int container, int& sample_format, std::string& error) {
  if (name.empty()) {
    sample_format = container == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
  } else if (name == "float") {
    sample_format = SF_FORMAT_FLOAT;
  } else if (name == "16") {
    sample_format = SF_FORMAT_PCM_16;
  } else if (name == "24") {
    sample_format = SF_FORMAT_PCM_24;
  } else if (name == "32") {
    sample_format = SF_FORMAT_PCM_32;
  } else {
    error = "unknown --format '" + name + "' (use float, 16, 24 or 32)";
    return false;
  }
  return true;
}

int BytesPerSample(int format) {
  switch (format) {
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    default:
      return 4;
  }
}

// RIFF and AIFF files give their sizes in 32 bits. What a header may take
// besides the samples is kept free, so the limit is met with room to spare.
constexpr int64_t kHeaderRoom = 4096;
constexpr int64_t kLargest32BitFile = int64_t{0xFFFFFFFF} - kHeaderRoom;

bool OutputInfo(const std::string& path, const std::string& sample_format, int channels, int sample_rate,
                int64_t frames, SF_INFO& info, int64_t& size_limit, std::string& error) {
  int container = 0;
  int format = 0;
  if (!ContainerFor(path, container, error) || !SampleFormatFor(sample_format, container, format, error)) {
    return false;
  }
  size_limit = 0;
  const int64_t data_bytes = frames * channels * BytesPerSample(format);
  if (container == SF_FORMAT_WAV && data_bytes > kLargest32BitFile) {
    // Too big for a RIFF header: the same samples in RF64, its 64-bit form,
    // which libsndfile, sox, ffmpeg and the audio editors read.
    container = SF_FORMAT_RF64;
  } else if (container == SF_FORMAT_WAV || container == SF_FORMAT_AIFF) {
    size_limit = kLargest32BitFile;
  }
  if (container == SF_FORMAT_AIFF && data_bytes > kLargest32BitFile) {
    error = "cannot write '" + path + "': its " + FixedText(static_cast<double>(data_bytes) / 1e9, 2) +
            " GB of samples outgrow the 4 GiB an AIFF file can hold; write .wav (RF64 beyond 4 GiB) or .flac";
    return false;
  }
  info = SF_INFO{};
  info.channels = channels;
  info.samplerate = sample_rate;
  info.format = container | format;
  if (!sf_format_check(&info)) {
    const std::string samples = sample_format.empty() || sample_format == "float" ? "32-bit float"
                                                                                   : sample_format + "-bit";
    const std::string kind = container == SF_FORMAT_FLAC ? "a FLAC file holds 16 or 24 bits and at most 8 channels"
                                                         : "libsndfile cannot write that";
    error = "'" + path + "' cannot hold " + std::to_string(channels) + (channels == 1 ? " channel" : " channels") +
            " of " + samples + " samples at " + std::to_string(sample_rate) + " Hz (" + kind +
            "); choose another --format or file type";
    return false;
  }
  return true;
}

}  // namespace

AudioReader::~AudioReader() {
  if (file_) sf_close(file_);
}

namespace {

// A temporary file for a stream's bytes, removed at once: it goes when its
// descriptor is closed, however the tool ends.
int AnonymousFile(std::string& error) {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/oxhost-input-XXXXXX";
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
    if (got == 0) break;
    if (got < 0) {
      error = std::strerror(errno);  // EINTR too: a signal that stops the tool
      return false;
    }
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
  if (lseek(file, 0, SEEK_SET) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool AudioReader::Open(const std::string& path, std::string& error) {
  path_ = path;
  info_ = SF_INFO{};
  const bool standard_input = path == "-";
  const std::string named = standard_input ? "standard input" : "input '" + path + "'";
  auto fail = [&](const std::string& why) {
    error = "cannot read " + named + ": " + why;
    return false;
  };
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
    return fail((why == "Format not recognised." ? "not an audio file libsndfile reads"
                                                   : why.substr(0, why.find_last_not_of(". ") + 1)) +
                (stream && arrived == 0 ? " (nothing arrived)" : ""));
  }
  if (info_.channels < 1) return fail("it has no channels");
  // A stream's header may not know its length (a WAV header written before
  // its samples, a FLAC stream without a total), and libsndfile then takes a
  // length the data does not have: the frames are counted by reading them.
  if (stream || info_.frames >= std::numeric_limits<int32_t>::max()) {
    std::vector<float> scratch(static_cast<std::size_t>(info_.channels) * 16384);
    int64_t counted = 0;
    for (sf_count_t got; (got = sf_readf_float(file_, scratch.data(), 16384)) > 0;) counted += got;
    if (sf_error(file_) != SF_ERR_NO_ERROR || sf_seek(file_, 0, SEEK_SET) != 0) {
      return fail(sf_strerror(file_));
    }
    info_.frames = counted;
  }
  return true;
}

bool AudioReader::Read(float* frames, int32_t count, std::string& error) {
  sf_count_t got = 0;
  if (!at_end_) {
    got = sf_readf_float(file_, frames, count);
    if (sf_error(file_) != SF_ERR_NO_ERROR) {
      error = "cannot read " + (path_ == "-" ? std::string("standard input") : "input '" + path_ + "'") + ": " +
              sf_strerror(file_);
      return false;
    }
    if (got < count) at_end_ = true;
  }
  std::fill(frames + got * info_.channels, frames + static_cast<int64_t>(count) * info_.channels, 0.0f);
  return true;
}

AudioWriter::~AudioWriter() {
  if (file_) sf_close(file_);
}

bool AudioWriter::Open(const std::string& path, const std::string& sample_format, int channels,
                       int sample_rate, int64_t frames, std::string& error) {
  SF_INFO info;
  if (!OutputInfo(path, sample_format, channels, sample_rate, frames, info, size_limit_, error)) return false;
  bytes_per_frame_ = static_cast<int64_t>(channels) * BytesPerSample(info.format & SF_FORMAT_SUBMASK);
  channels_ = channels;
  integer_ = (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT;
  sample_format_ = sample_format.empty() ? (integer_ ? "24" : "float") : sample_format;
  int descriptor = staged_.Create(path, error);
  if (descriptor < 0) return false;
  file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
  if (!file_) {
    error = "cannot write '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // Integer formats clip what lies beyond full scale instead of wrapping.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // No peak chunk: it carries the time of writing, and two renders of the
  // same command are to write the same bytes.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  return true;
}

bool AudioWriter::Write(const float* frames, int32_t count, std::string& error) {
  written_frames_ += count;
  if (size_limit_ > 0 && written_frames_ * bytes_per_frame_ > size_limit_) {
    error = "cannot write '" + staged_.final_path() + "': the file would outgrow the 4 GiB its header can count";
    return false;
  }
  // Counted for the user; an integer file gets 0 for a NaN, which
  // libsndfile would turn into an arbitrary number.
  const std::size_t samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(channels_);
  bool has_nan = false;
  for (std::size_t i = 0; i < samples; ++i) {
    const float sample = frames[i];
    if (!std::isfinite(sample)) {
      ++non_finite_;
      has_nan = has_nan || std::isnan(sample);
    } else if (integer_ && std::fabs(sample) > 1.0f) {
      ++clipped_;
    }
  }
  if (integer_ && has_nan) {
    cleaned_.assign(frames, frames + samples);
    for (float& sample : cleaned_) {
      if (std::isnan(sample)) sample = 0.0f;
    }
    frames = cleaned_.data();
  }
  if (sf_writef_float(file_, frames, count) != count) {
    error = "cannot write '" + staged_.final_path() + "': " + sf_strerror(file_);
    return false;
  }
  return true;
}

std::string AudioWriter::Warnings() const {
  const std::string total = std::to_string(written_frames_ * channels_);
  std::string warnings;
  if (non_finite_ > 0) {
    warnings += "oxhost: warning: " + std::to_string(non_finite_) + " of " + total +
                " output samples were not finite (infinite or NaN); " +
                (integer_ ? "written as full scale (infinite) and 0 (NaN)\n" : "written as they are\n");
  }
  if (clipped_ > 0) {
    warnings += "oxhost: warning: " + std::to_string(clipped_) + " of " + total +
                " output samples lay beyond full scale and were clipped to it in the " + sample_format_ +
                "-bit file\n";
  }
  return warnings;
}

bool AudioWriter::Close(std::string& error) {
  int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) {
    error = "cannot write '" + staged_.final_path() + "': " + sf_error_number(closed);
    return false;
  }
  return true;
}

}  // namespace orvex::oxhost
