// The 64-bit ARM floating-point registers as the tests read and set them
// around calls into the libraries: FPCR (rounding, flush-to-zero, default
// NaN, trap enables) and FPSR (the cumulative exception flags).
#pragma once

#if defined(__aarch64__)

#include <cstdint>

#include "platform/audio_float_state.h"

namespace oxtest {

inline uint64_t ReadFpcr() { return AudioFloatState::ReadControl(); }
inline void WriteFpcr(uint64_t value) { AudioFloatState::WriteControl(value); }
inline uint64_t ReadFpsr() { return AudioFloatState::ReadStatus(); }
inline void WriteFpsr(uint64_t value) { AudioFloatState::WriteStatus(value); }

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
