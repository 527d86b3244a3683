// The 64-bit ARM floating-point registers as the tests read and set them
// around calls into the libraries: FPCR (rounding, flush-to-zero, default
// NaN, trap enables) and FPSR (the cumulative exception flags).
#pragma once

#if defined(__aarch64__)

#include <cstdint>

namespace oxtest {

inline uint64_t ReadFpcr() {
  uint64_t value;
  __asm__ volatile("mrs %0, fpcr" : "=r"(value) : : "memory");
  return value;
}
inline void WriteFpcr(uint64_t value) { __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory"); }
inline uint64_t ReadFpsr() {
  uint64_t value;
  __asm__ volatile("mrs %0, fpsr" : "=r"(value) : : "memory");
  return value;
}
inline void WriteFpsr(uint64_t value) { __asm__ volatile("msr fpsr, %0" : : "r"(value) : "memory"); }

// FPCR's fields the tests set.
constexpr uint64_t kFpcrFlushToZero = uint64_t{1} << 24;
constexpr uint64_t kFpcrDefaultNan = uint64_t{1} << 25;
constexpr uint64_t kFpcrRoundUp = uint64_t{1} << 22;
constexpr uint64_t kFpcrRoundDown = uint64_t{2} << 22;
constexpr uint64_t kFpcrRoundTowardZero = uint64_t{3} << 22;
// Every cumulative flag of FPSR: invalid, division by zero, overflow,
// underflow, inexact and input denormal.
constexpr uint64_t kFpsrEveryFlag = 0x9F;

}  // namespace oxtest

#endif
