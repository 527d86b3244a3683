/*
 * Picks the libsndfile format for an output file from the requested type or the path's extension,
 * the requested sample format, and the channel count, rate and length. kContainers maps each type
 * to a major format and, for lossy containers, their fixed encoding and any rates their encoder is
 * limited to. FindContainer confirms that this build of libsndfile offers the container.
 * ChooseOutputFormat then settles the encoding and bits, switches WAV to RF64 or WAVEX where
 * needed, refuses containers whose 32-bit sizes are too small for the data, and leaves the final
 * word to sf_format_check.
 */
#include "oxhost/output_format.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "host/number_text.h"

namespace orvex::oxhost {

namespace {

// A container oxhost writes, under each of its names (extensions and
// --type values). Lossy ones have their encoding; lossless ones take
// --format.
struct Container {
  // The lowercase text that is matched against an extension or a --type value.
  const char* type;
  // The name shown in messages; several types share one name, such as aif and aiff.
  const char* name;
  int major;
  int lossy_encoding;  // 0: lossless
  const char* holds;   // what the container takes, for a refusal
  std::array<int, 9> rates;  // the only rates its encoder takes, 0 after the last; none: any
};

// find_if takes the first matching type, and KnownTypes lists the types in this order.
constexpr Container kContainers[] = {
    {"wav", "WAV", SF_FORMAT_WAV, 0, "", {}},
    {"rf64", "RF64", SF_FORMAT_RF64, 0, "", {}},
    {"w64", "Wave64", SF_FORMAT_W64, 0, "", {}},
    {"flac", "FLAC", SF_FORMAT_FLAC, 0, "a FLAC file holds 16 or 24 bits and at most 8 channels", {}},
    {"aif", "AIFF", SF_FORMAT_AIFF, 0, "", {}},
    {"aiff", "AIFF", SF_FORMAT_AIFF, 0, "", {}},
    {"caf", "CAF", SF_FORMAT_CAF, 0, "", {}},
    {"au", "AU", SF_FORMAT_AU, 0, "", {}},
    {"snd", "AU", SF_FORMAT_AU, 0, "", {}},
    {"ogg", "Ogg Vorbis", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "an Ogg Vorbis file holds at most 255 channels", {}},
    {"oga", "Ogg Vorbis", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "an Ogg Vorbis file holds at most 255 channels", {}},
    {"opus", "Opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, "an Opus file holds at most 8 channels",
     {8000, 12000, 16000, 24000, 48000}},
    {"mp3", "MP3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "an MP3 file holds 1 or 2 channels",
     {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
};

// RIFF, AIFF and AU files give their sizes in 32 bits. What a header may
// take besides the samples is kept free, so the limit is met with room to
// spare.
constexpr int64_t kHeaderRoom = 4096;
// 0xFFFFFFFF less 4096 allows at most 4294963199 bytes of samples.
constexpr int64_t kLargest32BitFile = int64_t{0xFFFFFFFF} - kHeaderRoom;

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Extension(const std::string& path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, not to the file. For example, "out.d/render"
  // has no extension, while "mix.WAV" gives "wav".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lowercase(path.substr(dot + 1));
}

// libsndfile lists what it was built with: a lossy encoder may be missing
// (MP3 before 1.1, or a build without LAME). `count_command` and
// `item_command` walk one of its lists (containers or encodings).
bool Listed(int count_command, int item_command, int format) {
  int count = 0;
  // A null file asks libsndfile about the library itself. If the count query fails, count stays 0
  // and nothing is listed.
  sf_command(nullptr, count_command, &count, sizeof count);
  for (int index = 0; index < count; ++index) {
    SF_FORMAT_INFO info{};
    info.format = index;
    // info.format goes in as the list index and comes back as the format code that is compared.
    if (sf_command(nullptr, item_command, &info, sizeof info) == 0 && info.format == format) return true;
  }
  return false;
}

bool Available(const Container& container) {
  return Listed(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, container.major) &&
         (container.lossy_encoding == 0 ||
          Listed(SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, container.lossy_encoding));
}

std::string KnownTypes(const char* prefix, bool streamed_only) {
  std::string list;
  for (const Container& container : kContainers) {
    // Containers this libsndfile lacks are left out, so messages offer only types that can
    // actually be written.
    if (!Available(container)) continue;
    OutputFormat format;
    format.format = container.major | container.lossy_encoding;
    // StreamingOf looks only at the major type, so a format built from the table entry alone is
    // enough.
    if (streamed_only && StreamingOf(format) == Streaming::kImpossible) continue;
    list += (list.empty() ? "" : ", ") + std::string(prefix) + container.type;
  }
  return list;
}

const Container* FindContainer(const OutputRequest& request, std::string& error) {
  const bool typed = !request.type.empty();
  // An explicit --type wins over the extension. Both are lowercased, so "OUT.FLAC" finds flac.
  const std::string type = typed ? Lowercase(request.type) : Extension(request.path);
  const auto found = std::find_if(std::begin(kContainers), std::end(kContainers),
                                  [&](const Container& container) { return type == container.type; });
  if (found != std::end(kContainers) && Available(*found)) return found;
  // There are three refusals: a known type missing from this build, an unknown --type, or an
  // unknown or missing extension. Each one lists the writable types, with leading dots when the
  // user went by extension.
  if (found != std::end(kContainers)) {
    error = "cannot write '" + request.path + "': this system's libsndfile has no " + found->name +
            " encoder (libsndfile " + sf_version_string() + "); choose one of " + KnownTypes(typed ? "" : ".", false);
  } else if (typed) {
    error = "unknown --type '" + request.type + "' (oxhost writes " + KnownTypes("", false) + ")";
  } else {
    error = "unsupported output file type " + (type.empty() ? std::string("(no extension)") : "'." + type + "'") +
            " of '" + request.path + "' (oxhost writes " + KnownTypes(".", false) + ", or give --type)";
  }
  return nullptr;
}

bool EncodingFor(const std::string& name, const Container& container, int& encoding, int& bits,
                 const std::string& path, std::string& error) {
  if (container.lossy_encoding != 0) {
    // Lossy containers encode from float samples themselves, so any --format given is refused
    // rather than ignored.
    if (!name.empty()) {
      error = "'" + path + "' is " + container.name +
              ", which is encoded from float samples and takes no --format; leave --format out";
      return false;
    }
    encoding = container.lossy_encoding;
    bits = 0;
    return true;
  }
  // Without --format, FLAC gets 24 bits and every other lossless container gets float.
  const std::string chosen = name.empty() ? (container.major == SF_FORMAT_FLAC ? "24" : "float") : name;
  struct Named {
    const char* name;
    int encoding;
    int bits;
  };
  constexpr Named kEncodings[] = {{"float", SF_FORMAT_FLOAT, 0},
                                  {"16", SF_FORMAT_PCM_16, 16},
                                  {"24", SF_FORMAT_PCM_24, 24},
                                  {"32", SF_FORMAT_PCM_32, 32}};
  for (const Named& named : kEncodings) {
    if (chosen == named.name) {
      encoding = named.encoding;
      bits = named.bits;
      return true;
    }
  }
  // The message quotes the unknown name exactly as the user gave it.
  error = "unknown --format '" + name + "' (use float, 16, 24 or 32)";
  return false;
}

bool TakesRate(const Container& container, int rate, const std::string& path, std::string& error) {
  const auto& rates = container.rates;
  // The list ends at its first 0. An all-zero list, where end equals begin, accepts any rate.
  const auto end = std::find(rates.begin(), rates.end(), 0);
  if (end == rates.begin() || std::find(rates.begin(), end, rate) != end) return true;
  std::string listed;
  for (auto it = rates.begin(); it != end; ++it) {
    // For Opus, the list reads "8000, 12000, 16000, 24000 or 48000".
    listed += (it == rates.begin() ? "" : it + 1 == end ? " or " : ", ") + std::to_string(*it);
  }
  error = "cannot write '" + path + "': " + container.name + " encodes at " + listed + " Hz, not " +
          std::to_string(rate) +
          " (oxhost does not resample): render at one of those rates (--rate, or an input resampled first, "
          "e.g. sox in.wav -r 48000 in-48k.wav) or choose another type (.ogg takes any rate)";
  return false;
}

}  // namespace

Streaming StreamingOf(const OutputFormat& format) {
  // Only the major type decides. WAV, WAVEX and RF64 need their header completed before it is
  // sent; FLAC, AU, Ogg and MPEG can be written as the samples come; any other container cannot be
  // streamed.
  switch (format.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      return Streaming::kHeaderFirst;
    case SF_FORMAT_FLAC:
    case SF_FORMAT_AU:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
      return Streaming::kAsItComes;
    default:
      return Streaming::kImpossible;
  }
}

int BytesPerSample(const OutputFormat& format) {
  // Float samples have bits 0 and take 4 bytes. Lossy formats also count as 4, which the size
  // check ignores because it skips them.
  return format.bits > 0 ? format.bits / 8 : 4;
}

std::string StreamTypes() {
  return KnownTypes("", true);
}

bool ChooseOutputFormat(const OutputRequest& request, int channels, int rate, int64_t frames, OutputFormat& format,
                        std::string& error) {
  const Container* container = FindContainer(request, error);
  if (!container) return false;
  int encoding = 0;
  // The whole format is reset so that no field from an earlier value survives into this one.
  format = OutputFormat{};
  if (!EncodingFor(request.sample_format, *container, encoding, format.bits, request.path, error) ||
      !TakesRate(*container, rate, request.path, error)) {
    return false;
  }
  format.lossy = container->lossy_encoding != 0;
  // Dither applies only to integer output of 16 bits or fewer. Float and lossy formats have bits 0
  // and are therefore excluded.
  format.dithered = request.dither && format.bits > 0 && format.bits <= 16;
  format.name = container->name;
  int major = container->major;
  // For example, ten minutes of stereo 24-bit audio at 48000 Hz is 28,800,000 frames × 2 channels
  // × 3 bytes = 172,800,000 bytes, far under the limit.
  const int64_t data_bytes = frames * channels * BytesPerSample(format);
  // The sizes of lossy output are never held to the 32-bit limit.
  const bool beyond_32_bits = !format.lossy && data_bytes > kLargest32BitFile;
  if (major == SF_FORMAT_WAV && beyond_32_bits) {
    // Too big for a RIFF header: the same samples in RF64, its 64-bit form,
    // which libsndfile, sox, ffmpeg and the audio editors read.
    major = SF_FORMAT_RF64;
    format.name = "RF64";
  } else if (major == SF_FORMAT_WAV && encoding != SF_FORMAT_FLOAT && channels > 2) {
    // More than two channels of integers take the extensible header. Float
    // samples keep the plain one, tidied (TidyWavHeader) to the form sox
    // writes, the one form of them sox reads without a warning.
    major = SF_FORMAT_WAVEX;
  }
  // AIFF and AU have no 64-bit form to switch to, so a render too big for them fails here, before
  // anything is written.
  if ((major == SF_FORMAT_AIFF || major == SF_FORMAT_AU) && beyond_32_bits) {
    // Dividing by 1e9 reports decimal gigabytes, while the limit itself is stated in binary GiB.
    error = "cannot write '" + request.path + "': its " + FixedText(static_cast<double>(data_bytes) / 1e9, 2) +
            " GB of samples outgrow the 4 GiB an " + container->name +
            " file can hold; write .wav (RF64 beyond 4 GiB) or .flac";
    return false;
  }
  if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF || major == SF_FORMAT_AU) {
    // The limit is set even when the estimated size fits. RF64, Wave64, FLAC, CAF and the lossy
    // containers keep the value left by the reset above.
    format.size_limit = kLargest32BitFile;
  }
  format.format = major | encoding;
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format.format;
  // libsndfile's own check catches combinations the table does not model, such as a float FLAC or
  // too many channels for a container.
  if (!sf_format_check(&info)) {
    const std::string samples = format.lossy ? std::string("")
                                : format.bits == 0 ? " of 32-bit float samples"
                                                   : " of " + std::to_string(format.bits) + "-bit samples";
    // The container's holds text names its likely limit. A container without one falls back to
    // saying that libsndfile cannot write it.
    const std::string why = *container->holds ? container->holds : "libsndfile cannot write that";
    error = "'" + request.path + "' cannot hold " + std::to_string(channels) +
            (channels == 1 ? " channel" : " channels") + samples + " at " + std::to_string(rate) + " Hz (" + why +
            "); choose another " + (format.lossy ? "" : "--format or ") + "file type";
    return false;
  }
  return true;
}

}  // namespace orvex::oxhost
