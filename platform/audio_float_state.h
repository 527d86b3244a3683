// The floating-point state the libraries' own code runs in, set on entry to
// every call the host makes on an instance and the caller's restored exactly
// on return.
//
// Subnormal numbers (a reverb or filter tail decaying toward silence) make
// every operation on them many times slower; inside the libraries they are
// read as zero (denormals-are-zero) and results that would be subnormal are
// written as zero (flush-to-zero). Everything else is the processor's
// default: round to nearest, every exception masked, whatever the caller's
// own settings, so that a module's output does not depend on its host.
#pragma once

#include <xmmintrin.h>

class AudioFloatState {
 public:
  AudioFloatState() : m_caller_control(_mm_getcsr()) { _mm_setcsr(kAudioControl); }
  ~AudioFloatState() { _mm_setcsr(m_caller_control); }
  AudioFloatState(const AudioFloatState&) = delete;
  AudioFloatState& operator=(const AudioFloatState&) = delete;

  // Every exception masked (0x1F80), round to nearest, flush-to-zero
  // (0x8000) and denormals-are-zero (0x0040).
  static constexpr unsigned kAudioControl = 0x1F80u | 0x8000u | 0x0040u;

 private:
  const unsigned m_caller_control;
};
