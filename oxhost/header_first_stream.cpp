/*
 * Implements libsndfile's virtual I/O over a descriptor that cannot seek, so that a WAV-family
 * header reaches the reader already complete. While held_ is set, every write lands in header_.
 * SendHeader tidies that header, gives it the frame and byte sizes, sends it and clears held_.
 * After that, a write at the end of what was sent goes straight to the descriptor, while a write
 * over bytes already sent is only compared, and a mismatch sets went_back_. SendHeader therefore
 * has to run after libsndfile's opening header and before its samples, because anything written
 * earlier is taken as header.
 */
#include "oxhost/header_first_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "oxhost/wav_header.h"

namespace orvex::oxhost {

SF_VIRTUAL_IO& HeaderFirstStream::Callbacks() {
  static SF_VIRTUAL_IO callbacks = {Length, Seek, Read, Write, Tell};
  return callbacks;
}

sf_count_t HeaderFirstStream::Length(void* self) {
  const HeaderFirstStream& stream = Of(self);
  // While the header is held, sent_ is 0, so a 44-byte held header gives 44. After that header and
  // 1000 sample bytes have gone out, sent_ is 1044.
  return std::max(stream.sent_, stream.header_size_);
}

sf_count_t HeaderFirstStream::Seek(sf_count_t offset, int whence, void* self) {
  HeaderFirstStream& stream = Of(self);
  const sf_count_t base = whence == SEEK_CUR ? stream.position_ : whence == SEEK_END ? Length(self) : 0;
  // A position below 0 is clamped to 0. A position past sent_ is allowed, but once the header is
  // out, a write there is only compared in WriteAt and never sent.
  stream.position_ = std::max<sf_count_t>(0, base + offset);
  return stream.position_;
}

sf_count_t HeaderFirstStream::Read(void*, sf_count_t, void*) {
  // Reads always report 0 bytes, because this stream only ever writes.
  return 0;
}

sf_count_t HeaderFirstStream::Tell(void* self) {
  return Of(self).position_;
}

sf_count_t HeaderFirstStream::Write(const void* data, sf_count_t count, void* self) {
  HeaderFirstStream& stream = Of(self);
  const sf_count_t written = stream.WriteAt(static_cast<const unsigned char*>(data), count);
  // A held write that is refused returns 0 and leaves the position where it was. A rewrite that is
  // only compared still moves the position on, as if it had been written.
  stream.position_ += written;
  return written;
}

sf_count_t HeaderFirstStream::WriteAt(const unsigned char* data, sf_count_t count) {
  if (held_) {
    // A held write that would run past the 4096-byte buffer is refused and marks header_full_,
    // which makes SendHeader fail.
    if (position_ + count > static_cast<sf_count_t>(header_.size())) {
      header_full_ = true;
      return 0;
    }
    std::memcpy(header_.data() + position_, data, static_cast<std::size_t>(count));
    // header_size_ is the furthest byte ever written, so writing back into the middle of the held
    // header does not shrink it.
    header_size_ = std::max(header_size_, position_ + count);
    return count;
  }
  // Only a write that appends exactly at sent_ reaches the descriptor. A failed send returns 0 and
  // leaves error_number_ set.
  if (position_ == sent_) return Send(data, count) ? count : 0;
  // Bytes already sent can only be written again as they were: the header,
  // tidied as it was, rewritten at closing with its sizes. libsndfile also
  // writes it once more before its first samples, still without them: that
  // one is compared once given them.
  bool same = position_ == 0 && count == header_size_;
  if (same) {
    unsigned char* rewrite = rewrite_.data();
    std::memcpy(rewrite, data, static_cast<std::size_t>(count));
    TidyWavHeader(rewrite, static_cast<std::size_t>(count));
    // Take a 44-byte header with no samples sent yet: sent_ is 44, which is not above
    // header_size_, so GiveWavSizes fills in the remembered sizes before the bytes are compared.
    same = (sent_ > header_size_ || GiveWavSizes(rewrite, static_cast<std::size_t>(count), frames_, data_bytes_)) &&
           std::memcmp(rewrite, header_.data(), static_cast<std::size_t>(count)) == 0;
  }
  // The count is still returned so that libsndfile carries on. A mismatch shows up only through
  // Failure.
  went_back_ = went_back_ || !same;
  return count;
}

bool HeaderFirstStream::Send(const unsigned char* data, sf_count_t count) {
  for (sf_count_t done = 0; done < count;) {
    const ssize_t put = write(descriptor_, data + done, static_cast<std::size_t>(count - done));
    // An interrupted write is retried. A write that returns 0 counts as EIO, so the loop cannot
    // spin without progress.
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

bool HeaderFirstStream::SendHeader(int64_t frames, int64_t data_bytes, std::string& error) {
  frames_ = frames;
  data_bytes_ = data_bytes;
  const auto size = static_cast<std::size_t>(header_size_);
  // Tidying here matches the tidying that WriteAt applies to every later rewrite, so an equal
  // header compares equal byte for byte.
  TidyWavHeader(header_.data(), size);
  if (header_full_ || !GiveWavSizes(header_.data(), size, frames, data_bytes)) {
    error = "libsndfile began the file with a header oxhost does not know (a WAV header ending in its data chunk)";
    return false;
  }
  // From here on, writes append at sent_ instead of filling the buffer. frames_ and data_bytes_
  // stay stored for the closing comparison.
  held_ = false;
  if (!Send(header_.data(), header_size_)) {
    error = Failure();
    return false;
  }
  return true;
}

std::string HeaderFirstStream::Failure() const {
  // The reasons are checked in this order: an OS write error, then an overlong header, then a
  // differing rewrite.
  if (error_number_ != 0) return std::strerror(error_number_);
  if (header_full_) return "libsndfile wrote a longer header than oxhost holds back";
  if (went_back_) return "libsndfile's header at closing differs from the one sent first (a length other than known)";
  return "";
}

}  // namespace orvex::oxhost
