/*
 * Works out which machine and file format a library targets from its header, producing text such
 * as "64-bit x86-64 ELF" that can be compared with what HostLibraryArchitecture builds for the
 * running program. LibraryFileArchitecture reads up to the first 4096 bytes and picks the ELF or
 * PE parser by the file's opening magic bytes. Each parser reads a little-endian machine field and
 * hands it to MachineName. A short, unreadable or malformed header gives an empty string.
 */
#include "host/library_architecture.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace orvex {

namespace {

// ELF e_machine and PE Machine field values that MachineName names; any other value is reported by
// its number.
constexpr uint16_t kElfMachineX86 = 3;
constexpr uint16_t kElfMachineX86_64 = 62;
constexpr uint16_t kElfMachineAarch64 = 183;
constexpr uint16_t kPeMachineX86 = 0x14C;
constexpr uint16_t kPeMachineX86_64 = 0x8664;

// Little-endian, low byte first: bytes 0x3E, 0x00 give 62. The caller must make sure that both
// `at` and `at + 1` lie inside the vector.
uint16_t Read16(const std::vector<unsigned char>& bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t Read32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return static_cast<uint32_t>(Read16(bytes, at)) | (static_cast<uint32_t>(Read16(bytes, at + 2)) << 16);
}

// The same number means different machines in the two formats, so `elf` picks which constant each
// test uses. An unknown value such as ELF 40 gives "machine 40".
std::string MachineName(uint16_t machine, bool elf) {
  if (machine == (elf ? kElfMachineX86 : kPeMachineX86)) return "32-bit x86";
  if (machine == (elf ? kElfMachineX86_64 : kPeMachineX86_64)) return "64-bit x86-64";
  if (elf && machine == kElfMachineAarch64) return "64-bit ARM";
  return "machine " + std::to_string(machine);
}

std::string ElfArchitecture(const std::vector<unsigned char>& bytes) {
  // The ELF machine field sits at offset 18, so 20 bytes are needed.
  if (bytes.size() < 20) return "";
  return MachineName(Read16(bytes, 18), true) + " ELF";
}

std::string PeArchitecture(const std::vector<unsigned char>& bytes) {
  // Offset 0x3C holds where the PE signature starts, so 0x40 bytes are needed.
  if (bytes.size() < 0x40) return "";
  uint32_t header = Read32(bytes, 0x3C);
  // The bound leaves room for the 4-byte signature and the 2-byte machine field behind it: with
  // 4096 bytes read, the signature may start at 4090 at most. A signature beyond the bytes read
  // gives an empty string.
  if (header > bytes.size() - 6 || bytes[header] != 'P' || bytes[header + 1] != 'E' || bytes[header + 2] != 0 ||
      bytes[header + 3] != 0) {
    return "";
  }
  return MachineName(Read16(bytes, header + 4), false) + " PE";
}

}  // namespace

std::string LibraryFileArchitecture(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "";
  std::vector<unsigned char> bytes(4096);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Shrinking to gcount lets the size checks below see how much a short file really held.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
    return ElfArchitecture(bytes);
  }
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return PeArchitecture(bytes);
  return "";
}

std::string HostLibraryArchitecture() {
#if defined(__aarch64__)
  const std::string bits = "64-bit ARM";
#else
  // Any build that is not ARM is described as x86, its width chosen by pointer size.
  const std::string bits = sizeof(void*) == 4 ? "32-bit x86" : "64-bit x86-64";
#endif
#if defined(_WIN32)
  return bits + " PE";
#else
  return bits + " ELF";
#endif
}

}  // namespace orvex
