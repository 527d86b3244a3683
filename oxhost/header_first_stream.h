#pragma once

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <string>

namespace orvex::oxhost {

// A descriptor that cannot seek (a pipe, a terminal) as the file libsndfile
// writes a WAV, WAVEX or RF64 file into. libsndfile writes such a header
// when it opens the file and again, with the sizes, when it closes it; a
// reader of a pipe needs the sizes first. So the header written at opening
// is held back until SendHeader completes it with the sizes of the length
// the render is known to have (and tidied, see TidyWavHeader), and the
// rewrite at closing is only compared with what was sent: writing fails
// should the two differ.
//
// The callbacks run on the thread that writes the file; nothing in them
// allocates.
class HeaderFirstStream {
 public:
  explicit HeaderFirstStream(int descriptor) : descriptor_(descriptor) {}
  HeaderFirstStream(const HeaderFirstStream&) = delete;
  HeaderFirstStream& operator=(const HeaderFirstStream&) = delete;

  static SF_VIRTUAL_IO& Callbacks();

  // Completes the held header for `frames` frames of `data_bytes` bytes and
  // sends it; false with `error` set when it is no header this class knows.
  bool SendHeader(int64_t frames, int64_t data_bytes, std::string& error);
  // Why writing failed, "" while nothing did.
  std::string Failure() const;

 private:
  static HeaderFirstStream& Of(void* self) { return *static_cast<HeaderFirstStream*>(self); }
  static sf_count_t Length(void* self);
  static sf_count_t Seek(sf_count_t offset, int whence, void* self);
  static sf_count_t Read(void* data, sf_count_t count, void* self);
  static sf_count_t Write(const void* data, sf_count_t count, void* self);
  static sf_count_t Tell(void* self);

  sf_count_t WriteAt(const unsigned char* data, sf_count_t count);
  bool Send(const unsigned char* data, sf_count_t count);

  int descriptor_;
  std::array<unsigned char, 4096> header_{};
  std::array<unsigned char, 4096> rewrite_{};  // a header written again, given sizes to compare
  int64_t frames_ = 0;
  int64_t data_bytes_ = 0;
  sf_count_t header_size_ = 0;
  bool held_ = true;
  sf_count_t position_ = 0;
  sf_count_t sent_ = 0;
  int error_number_ = 0;      // errno of a failed write
  bool went_back_ = false;    // a rewrite differed from what was sent
  bool header_full_ = false;  // the header outgrew what is held back
};

}  // namespace orvex::oxhost
