#pragma once

#include <cstdint>
#include <string>

namespace orvex::oxhost {

// What the user asked of an audio output: where it goes ("-" for standard
// output), its type (a name like "wav"; empty: from the path's extension),
// its samples ("float", "16", "24", "32"; empty: the container's default)
// whether samples of 16 bits or fewer are dithered, and whether the render's
// length is known before it starts (a tail that rings out until silence
// ends when it ends, at most the length the writer is opened for).
struct OutputRequest {
  std::string path;
  std::string type;
  std::string sample_format;
  bool dither = true;
  bool length_known = true;
};

// How libsndfile writes such an output.
struct OutputFormat {
  int format = 0;     // libsndfile's container | sample encoding
  int bits = 0;       // integer samples: their width; 0 for float and lossy ones
  bool lossy = false;
  bool dithered = false;
  const char* name = "";  // the container in words: "WAV", "Ogg Vorbis"
  int64_t size_limit = 0;  // bytes of samples its 32-bit header can count; 0: no limit
};

// The output format for `request` with `channels` at `rate` and `frames`
// long, or false with a message that says what cannot be and what to do.
// A WAV file of float samples or of more than two channels gets the
// extensible header; one whose samples would outgrow 4 GiB becomes RF64.
bool ChooseOutputFormat(const OutputRequest& request, int channels, int rate, int64_t frames, OutputFormat& format,
                        std::string& error);

// Whether a type written to a stream that cannot seek needs its header
// completed by oxhost (the WAV family), is written as it comes (FLAC, AU,
// Ogg, MP3), or cannot be streamed at all.
enum class Streaming { kHeaderFirst, kAsItComes, kImpossible };
Streaming StreamingOf(const OutputFormat& format);

// Bytes a sample takes in an uncompressed file of this format.
int BytesPerSample(const OutputFormat& format);

// The types a stream takes, "wav, rf64, ...", for messages.
std::string StreamTypes();

}  // namespace orvex::oxhost
