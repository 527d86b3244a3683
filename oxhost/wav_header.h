#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvex::oxhost {

// What oxhost changes in the WAV, WAVEX and RF64 headers libsndfile writes.
// Each works on a header held in memory: its bytes up to and including the
// data chunk's own header, `size` of them. Nothing moves the samples.

// Writes the sizes of `frames` frames of `data_bytes` bytes: RIFF's file
// and data chunk sizes and a fact chunk's frame count, or RF64's ds64
// chunk. False for a header laid out otherwise (then partly changed).
bool GiveWavSizes(unsigned char* header, std::size_t size, int64_t frames, int64_t data_bytes);

// Makes the header the same every time and quiet for its readers:
// - a PEAK chunk (RF64's; libsndfile cannot be told to leave it out there)
//   carries the time of writing: it becomes padding;
// - a float format chunk without the size of its extension (cbSize), which
//   every format but integer PCM has and sox warns about, is given one of 0,
//   the two bytes taken from the padding libsndfile puts before the data.
void TidyWavHeader(unsigned char* header, std::size_t size);

// Tidies the header of the closed file at `path` in place.
bool TidyWavFile(const std::string& path, std::string& why);

// The length of the header at the start of `bytes` (up to and including the
// data chunk's header), 0 when there is no data chunk among them.
std::size_t WavHeaderSize(const unsigned char* bytes, std::size_t count);

}  // namespace orvex::oxhost
