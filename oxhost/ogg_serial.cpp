/*
 * Rewrites a finished Ogg file in place so that every page carries a fixed serial number and a
 * recomputed checksum. StampPages walks the pages from the start of the file. For each page it
 * reads the header, the segment table and the body into one buffer, patches the serial and
 * checksum fields, and writes back only those bytes. StampOggSerial opens the file, supplies its
 * size and turns any failure into a message that names the output.
 */
#include "oxhost/ogg_serial.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvex::oxhost {

namespace {

constexpr uint32_t kSerial = 0x786F724F;  // "Orox", little-endian
constexpr std::size_t kPageHeader = 27;
// The largest possible page is 27 header bytes, up to 255 table entries, and 255 segments of up to
// 255 bytes each; the buffer must hold all of it.
constexpr std::size_t kLargestPage = kPageHeader + 255 + 255 * 255;

// Ogg's page checksum: CRC-32 with the polynomial 0x04C11DB7, unreflected,
// starting at 0.
uint32_t PageChecksum(const unsigned char* page, std::size_t length) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t index = 0; index < 256; ++index) {
      uint32_t value = index << 24;
      // Each table entry is its byte shifted through eight rounds of the polynomial, most
      // significant bit first.
      for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
      entries[index] = value;
    }
    return entries;
  }();
  uint32_t checksum = 0;
  // Each byte enters at the top of the register and costs one table lookup.
  for (std::size_t i = 0; i < length; ++i) checksum = (checksum << 8) ^ table[(checksum >> 24) ^ page[i]];
  return checksum;
}

void PutLittleEndian32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool ReadFully(int descriptor, unsigned char* data, std::size_t length, off_t offset) {
  for (std::size_t done = 0; done < length;) {
    const ssize_t got = pread(descriptor, data + done, length - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // Reaching end of file before `length` bytes counts as failure, as does any error other than
    // an interrupt, which is retried.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Stamps each page from the start; false at a page that is not one.
bool StampPages(int descriptor, off_t size, std::string& why) {
  // static thread_local keeps this buffer of about 65 KB off the stack, allocated once per thread.
  static thread_local std::array<unsigned char, kLargestPage> page;
  for (off_t offset = 0; offset < size;) {
    if (!ReadFully(descriptor, page.data(), kPageHeader, offset) || std::memcmp(page.data(), "OggS", 4) != 0) {
      why = "libsndfile wrote no Ogg page where one was due";
      return false;
    }
    // Byte 26 of the page header holds the number of entries in the segment table.
    const std::size_t segments = page[26];
    if (!ReadFully(descriptor, page.data() + kPageHeader, segments, offset + kPageHeader)) {
      why = "an Ogg page is cut short";
      return false;
    }
    std::size_t length = kPageHeader + segments;
    // The body length is the sum of the table entries. For example, a table of 255, 255 and 10
    // gives 520 body bytes after the 27 + 3 header and table bytes.
    for (std::size_t s = 0; s < segments; ++s) length += page[kPageHeader + s];
    if (!ReadFully(descriptor, page.data() + kPageHeader + segments, length - kPageHeader - segments,
                   offset + static_cast<off_t>(kPageHeader + segments))) {
      why = "an Ogg page is cut short";
      return false;
    }
    PutLittleEndian32(page.data() + 14, kSerial);
    // The checksum field must be zero while the checksum is computed; the result then takes its
    // place.
    PutLittleEndian32(page.data() + 22, 0);
    PutLittleEndian32(page.data() + 22, PageChecksum(page.data(), length));
    // Bytes 14 to 25 hold the serial, the page sequence number and the checksum. Writing these 12
    // bytes covers both changed fields, and the sequence number is written back exactly as it was
    // read.
    if (pwrite(descriptor, page.data() + 14, 12, offset + 14) != 12) {
      why = std::strerror(errno);
      return false;
    }
    // The next page starts right after this one. A file that ends partway through a page fails at
    // the next read.
    offset += static_cast<off_t>(length);
  }
  return true;
}

}  // namespace

bool StampOggSerial(const std::string& path, const std::string& named, std::string& error) {
  const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
  std::string why = descriptor < 0 ? std::strerror(errno) : "";
  // Seeking to the end gives the size. The descriptor's position is not used after that, because
  // pread and pwrite take explicit offsets.
  const off_t size = descriptor < 0 ? 0 : lseek(descriptor, 0, SEEK_END);
  const bool stamped = descriptor >= 0 && size >= 0 && StampPages(descriptor, size, why);
  // A close error is reported only when stamping succeeded, so an earlier reason is never
  // overwritten.
  if (descriptor >= 0 && close(descriptor) != 0 && stamped) why = std::strerror(errno);
  if (stamped && why.empty()) return true;
  error = "cannot write " + named + ": " + why;
  return false;
}

}  // namespace orvex::oxhost
