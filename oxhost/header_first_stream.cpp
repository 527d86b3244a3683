#include "oxhost/header_first_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvex::oxhost {

namespace {

void PutLittleEndian(unsigned char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLittleEndian32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

bool IsChunk(const unsigned char* at, const char* id) {
  return std::memcmp(at, id, 4) == 0;
}

}  // namespace

SF_VIRTUAL_IO& HeaderFirstStream::Callbacks() {
  static SF_VIRTUAL_IO callbacks = {Length, Seek, Read, Write, Tell};
  return callbacks;
}

sf_count_t HeaderFirstStream::Length(void* self) {
  const HeaderFirstStream& stream = Of(self);
  return std::max(stream.sent_, stream.header_size_);
}

sf_count_t HeaderFirstStream::Seek(sf_count_t offset, int whence, void* self) {
  HeaderFirstStream& stream = Of(self);
  const sf_count_t base = whence == SEEK_CUR ? stream.position_ : whence == SEEK_END ? Length(self) : 0;
  stream.position_ = std::max<sf_count_t>(0, base + offset);
  return stream.position_;
}

sf_count_t HeaderFirstStream::Read(void*, sf_count_t, void*) {
  return 0;
}

sf_count_t HeaderFirstStream::Tell(void* self) {
  return Of(self).position_;
}

sf_count_t HeaderFirstStream::Write(const void* data, sf_count_t count, void* self) {
  HeaderFirstStream& stream = Of(self);
  const sf_count_t written = stream.WriteAt(static_cast<const unsigned char*>(data), count);
  stream.position_ += written;
  return written;
}

sf_count_t HeaderFirstStream::WriteAt(const unsigned char* data, sf_count_t count) {
  if (held_) {
    if (position_ + count > static_cast<sf_count_t>(header_.size())) {
      header_full_ = true;
      return 0;
    }
    std::memcpy(header_.data() + position_, data, static_cast<std::size_t>(count));
    header_size_ = std::max(header_size_, position_ + count);
    return count;
  }
  if (position_ == sent_) return Send(data, count) ? count : 0;
  // Bytes already sent can only be written again as they were: the header
  // rewritten at closing. libsndfile also writes it once more before its
  // first samples, still without sizes: that one is compared once given
  // them.
  bool same = position_ + count <= header_size_;
  if (same && position_ == 0 && count == header_size_ && sent_ == header_size_) {
    std::memcpy(rewrite_.data(), data, static_cast<std::size_t>(count));
    same = GiveSizes(rewrite_.data()) && std::memcmp(rewrite_.data(), header_.data(), rewrite_.size()) == 0;
  } else if (same) {
    same = std::memcmp(header_.data() + position_, data, static_cast<std::size_t>(count)) == 0;
  }
  went_back_ = went_back_ || !same;
  return count;
}

bool HeaderFirstStream::Send(const unsigned char* data, sf_count_t count) {
  for (sf_count_t done = 0; done < count;) {
    const ssize_t put = write(descriptor_, data + done, static_cast<std::size_t>(count - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_number_ = put < 0 ? errno : EIO;
      return false;
    }
    done += put;
    sent_ += put;
  }
  return true;
}

// RIFF: the file's size, a fact chunk's frame count and the data chunk's
// size; RF64 keeps 32-bit fields at their "see ds64" value and gives the
// sizes in its ds64 chunk. The data chunk comes last and is padded to an
// even length.
bool HeaderFirstStream::GiveSizes(unsigned char* header) const {
  const auto size = static_cast<std::size_t>(header_size_);
  const bool rf64 = size >= 12 && IsChunk(header, "RF64");
  if (header_full_ || size < 12 || !(IsChunk(header, "RIFF") || rf64) || !IsChunk(header + 8, "WAVE")) return false;
  const uint64_t file_size = size + static_cast<uint64_t>(data_bytes_) + static_cast<uint64_t>(data_bytes_ & 1);
  if (!rf64) PutLittleEndian(header + 4, file_size - 8, 4);
  std::size_t at = 12;
  while (at + 8 <= size && !IsChunk(header + at, "data")) {
    const std::size_t length = GetLittleEndian32(header + at + 4);
    if (IsChunk(header + at, "ds64") && length >= 24) {
      PutLittleEndian(header + at + 8, file_size - 8, 8);
      PutLittleEndian(header + at + 16, static_cast<uint64_t>(data_bytes_), 8);
      PutLittleEndian(header + at + 24, static_cast<uint64_t>(frames_), 8);
    } else if (IsChunk(header + at, "fact") && length >= 4 && !rf64) {
      PutLittleEndian(header + at + 8, static_cast<uint64_t>(frames_), 4);
    }
    at += 8 + length + (length & 1);
  }
  if (at + 8 != size) return false;
  if (!rf64) PutLittleEndian(header + at + 4, static_cast<uint64_t>(data_bytes_), 4);
  return true;
}

bool HeaderFirstStream::SendHeader(int64_t frames, int64_t data_bytes, std::string& error) {
  frames_ = frames;
  data_bytes_ = data_bytes;
  if (!GiveSizes(header_.data())) {
    error = "libsndfile began the file with a header oxhost does not know (a WAV header ending in its data chunk)";
    return false;
  }
  held_ = false;
  if (!Send(header_.data(), header_size_)) {
    error = Failure();
    return false;
  }
  return true;
}

std::string HeaderFirstStream::Failure() const {
  if (error_number_ != 0) return std::strerror(error_number_);
  if (header_full_) return "libsndfile wrote a longer header than oxhost holds back";
  if (went_back_) return "libsndfile's header at closing differs from the one sent first (a length other than known)";
  return "";
}

}  // namespace orvex::oxhost
