/*
 * Finds and patches the chunks of a WAV or RF64 header held in memory. Every search walks the
 * chunks from offset 12 by their little-endian lengths and stops at the data chunk, which ends the
 * header. GiveWavSizes fills in sizes once the sample count is known. TidyWavHeader first turns a
 * PEAK chunk into padding and then takes two bytes of that padding for the format chunk's cbSize.
 * TidyWavFile applies the same steps to a file on disk.
 */
#include "oxhost/wav_header.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace orvex::oxhost {

namespace {

constexpr std::size_t kFirstChunk = 12;  // after "RIFF", the size and "WAVE"
constexpr uint16_t kIeeeFloat = 3;

// Lowest byte first; for example, 18 in four bytes is 12 00 00 00.
void PutLittleEndian(unsigned char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLittleEndian(const unsigned char* at, int bytes) {
  uint32_t value = 0;
  // The highest byte is read first and shifted down, so the bytes 10 00 00 00 give 16.
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

bool IsChunk(const unsigned char* at, const char* id) {
  return std::memcmp(at, id, 4) == 0;
}

bool IsRf64(const unsigned char* header) {
  return IsChunk(header, "RF64");
}

bool IsWav(const unsigned char* header, std::size_t size) {
  return size >= kFirstChunk && (IsChunk(header, "RIFF") || IsRf64(header)) && IsChunk(header + 8, "WAVE");
}

std::size_t NextChunk(const unsigned char* header, std::size_t at) {
  const std::size_t length = GetLittleEndian(header + at + 4, 4);
  // A chunk's length leaves out its own 8-byte header, and an odd length is followed by one pad
  // byte; for example, a chunk at 12 with length 17 is followed by one at 12 + 8 + 17 + 1 = 38.
  return at + 8 + length + (length & 1);
}

// Where the chunk `id` starts before the data chunk, or 0.
std::size_t FindChunk(const unsigned char* header, std::size_t size, const char* id) {
  // Offset 0 can mean "not found" because the first chunk starts at 12.
  for (std::size_t at = kFirstChunk; at + 8 <= size && !IsChunk(header + at, "data"); at = NextChunk(header, at)) {
    if (IsChunk(header + at, id)) return at;
  }
  return 0;
}

void PeakToPadding(unsigned char* header, std::size_t size) {
  const std::size_t peak = FindChunk(header, size, "PEAK");
  // The chunk must lie wholly inside the header before its bytes are touched.
  if (peak == 0 || NextChunk(header, peak) > size) return;
  std::memcpy(header + peak, "PAD ", 4);
  // Only the id and the contents change; the length stays, so the chunks after it do not move.
  std::memset(header + peak + 8, 0, GetLittleEndian(header + peak + 4, 4));
}

// fmt (16 bytes) ... PAD (n bytes) becomes fmt (18 bytes, cbSize 0) ...
// PAD (n - 2 bytes): the chunks between move on by two bytes.
void GiveFloatFormatItsExtensionSize(unsigned char* header, std::size_t size) {
  const std::size_t format = FindChunk(header, size, "fmt ");
  const std::size_t padding = FindChunk(header, size, "PAD ");
  // Does nothing unless there is a 16-byte float format chunk with a PAD chunk after it that has
  // at least two bytes to give.
  if (format == 0 || padding <= format || GetLittleEndian(header + format + 4, 4) != 16 ||
      GetLittleEndian(header + format + 8, 2) != kIeeeFloat || GetLittleEndian(header + padding + 4, 4) < 2) {
    return;
  }
  const uint32_t padding_length = GetLittleEndian(header + padding + 4, 4);
  // Trace: fmt at 12 gives moved_from 36; the bytes from 36 up to PAD move on by two, and cbSize 0
  // fills 36 and 37. A PAD at 72 of length 10 becomes one at 74 of length 8, still ending at 90,
  // so the data chunk stays where it was.
  const std::size_t moved_from = format + 8 + 16;
  std::memmove(header + moved_from + 2, header + moved_from, padding - moved_from);
  PutLittleEndian(header + moved_from, 0, 2);
  PutLittleEndian(header + format + 4, 18, 4);
  unsigned char* new_padding = header + padding + 2;
  std::memcpy(new_padding, "PAD ", 4);
  PutLittleEndian(new_padding + 4, padding_length - 2, 4);
  std::memset(new_padding + 8, 0, padding_length - 2);
}

}  // namespace

std::size_t WavHeaderSize(const unsigned char* bytes, std::size_t count) {
  if (!IsWav(bytes, count)) return 0;
  // The result is the offset just past the data chunk's header; a data chunk at 36 gives 44.
  for (std::size_t at = kFirstChunk; at + 8 <= count; at = NextChunk(bytes, at)) {
    if (IsChunk(bytes + at, "data")) return at + 8;
  }
  return 0;
}

bool GiveWavSizes(unsigned char* header, std::size_t size, int64_t frames, int64_t data_bytes) {
  // The header must end exactly with the data chunk's header, since its length is written into the
  // last four bytes below.
  if (WavHeaderSize(header, size) != size) return false;
  const bool rf64 = IsRf64(header);
  // The file size counts the pad byte that follows an odd amount of data; the RIFF size field
  // holds that size minus its first 8 bytes.
  const uint64_t file_size = size + static_cast<uint64_t>(data_bytes) + static_cast<uint64_t>(data_bytes & 1);
  if (!rf64) PutLittleEndian(header + 4, file_size - 8, 4);
  // In ds64 the RIFF size, the data size and the frame count are 64-bit fields at +8, +16 and +24.
  if (const std::size_t ds64 = FindChunk(header, size, "ds64"); ds64 != 0) {
    PutLittleEndian(header + ds64 + 8, file_size - 8, 8);
    PutLittleEndian(header + ds64 + 16, static_cast<uint64_t>(data_bytes), 8);
    PutLittleEndian(header + ds64 + 24, static_cast<uint64_t>(frames), 8);
  }
  if (const std::size_t fact = FindChunk(header, size, "fact"); fact != 0 && !rf64) {
    PutLittleEndian(header + fact + 8, static_cast<uint64_t>(frames), 4);
  }
  if (!rf64) PutLittleEndian(header + size - 4, static_cast<uint64_t>(data_bytes), 4);
  return true;
}

void TidyWavHeader(unsigned char* header, std::size_t size) {
  if (WavHeaderSize(header, size) != size) return;
  // PEAK must become padding first, so that the next step finds a PAD chunk to take its two bytes
  // from.
  PeakToPadding(header, size);
  GiveFloatFormatItsExtensionSize(header, size);
}

bool TidyWavFile(const std::string& path, std::string& why) {
  // Only the first 4096 bytes are read; a header that runs longer gives size 0, and the file is
  // left unchanged.
  std::array<unsigned char, 4096> header{};
  const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
  const ssize_t got = descriptor < 0 ? -1 : pread(descriptor, header.data(), header.size(), 0);
  const std::size_t size = got > 0 ? WavHeaderSize(header.data(), static_cast<std::size_t>(got)) : 0;
  // An empty file (got 0) counts as done, with nothing written.
  bool done = got >= 0;
  if (size > 0) {
    TidyWavHeader(header.data(), size);
    done = pwrite(descriptor, header.data(), size, 0) == static_cast<ssize_t>(size);
  }
  if (!done) why = std::strerror(errno);
  // A failing close is reported only when nothing failed before it, so the first error's text is
  // kept.
  if (descriptor >= 0 && close(descriptor) != 0 && done) {
    why = std::strerror(errno);
    done = false;
  }
  return done;
}

}  // namespace orvex::oxhost
