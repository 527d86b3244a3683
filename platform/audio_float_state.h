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
//
// On 32-bit x86 the x87 unit still does part of the work (64-bit integers to
// float and double, float results handed back in st(0)), so its control word
// is set too, and the caller's control word and status flags come back as
// they were: an inexact conversion inside raises the precision flag, which
// must not show in the caller's status word. No call guarded by this object
// returns a floating-point value: one would travel back in st(0), which the
// restoring code below leaves alone but a later change could not.
//
// An entry called from inside another (the bridge's run calling a module's
// process entry) finds the state already set, so a control register is
// loaded on entry only when it holds something else, and the x87 control
// word on return only when it changed. MXCSR is loaded on return whatever
// it holds: reading it there waits for every floating-point operation
// before to finish (its status flags), which costs more than the load.
#pragma once

#if defined(__aarch64__)

#include <cstdint>

// On 64-bit ARM one register holds the controls (FPCR) and another the
// cumulative exception flags (FPSR). FPCR's flush-to-zero bit reads
// subnormal inputs as zero and writes subnormal results as zero, both at
// once; its default-NaN, half-precision and trap-enable bits stay clear and
// its rounding field (bits 22 and 23) says round to nearest. The caller's
// FPCR and FPSR both come back as they were: flags raised inside do not show
// in the caller's FPSR, as on x86 they do not in its MXCSR.
class AudioFloatState {
 public:
  AudioFloatState() : m_caller_control(ReadControl()), m_caller_status(ReadStatus()) { WriteControl(kAudioControl); }

  ~AudioFloatState() {
    WriteControl(m_caller_control);
    WriteStatus(m_caller_status);
  }

  AudioFloatState(const AudioFloatState&) = delete;
  AudioFloatState& operator=(const AudioFloatState&) = delete;

  // Flush-to-zero (bit 24) and nothing else: round to nearest, no traps.
  static constexpr uint64_t kAudioControl = uint64_t{1} << 24;

  // FPCR and FPSR as they stand; the tests read and set them too.
  static uint64_t ReadControl() {
    uint64_t value;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value) : : "memory");
    return value;
  }
  static void WriteControl(uint64_t value) { __asm__ __volatile__("msr fpcr, %0" : : "r"(value) : "memory"); }
  static uint64_t ReadStatus() {
    uint64_t value;
    __asm__ __volatile__("mrs %0, fpsr" : "=r"(value) : : "memory");
    return value;
  }
  static void WriteStatus(uint64_t value) { __asm__ __volatile__("msr fpsr, %0" : : "r"(value) : "memory"); }

 private:
  const uint64_t m_caller_control;
  const uint64_t m_caller_status;
};

#else

#include <xmmintrin.h>

#include <cstdint>

class AudioFloatState {
 public:
  AudioFloatState() : m_caller_control(_mm_getcsr()) {
    if (m_caller_control != kAudioControl) _mm_setcsr(kAudioControl);
#if defined(__i386__) || defined(_M_IX86)
    __asm__ __volatile__("fnstcw %0" : "=m"(m_caller_x87_control));
    __asm__ __volatile__("fnstsw %0" : "=m"(m_caller_x87_status));
    if (m_caller_x87_control != kAudioX87Control) __asm__ __volatile__("fldcw %0" : : "m"(kAudioX87Control));
#endif
  }

  ~AudioFloatState() {
#if defined(__i386__) || defined(_M_IX86)
    RestoreX87();
#endif
    _mm_setcsr(m_caller_control);
  }

  AudioFloatState(const AudioFloatState&) = delete;
  AudioFloatState& operator=(const AudioFloatState&) = delete;

  // Every exception masked (0x1F80), round to nearest, flush-to-zero
  // (0x8000) and denormals-are-zero (0x0040).
  static constexpr unsigned kAudioControl = 0x1F80u | 0x8000u | 0x0040u;

#if defined(__i386__) || defined(_M_IX86)
  // Every x87 exception masked (0x003F, with the reserved bit 0x0040 set as
  // the processor keeps it), round to nearest (bits 0x0C00 clear) and 64-bit
  // significands (0x0300): the state FNINIT gives and the System V i386 ABI
  // starts a process in, which GCC's code for the x87 assumes. With 53-bit
  // precision (Windows' default) an unsigned 64-bit integer converted to
  // float would be rounded twice (the 2^64 added to a negative load is
  // rounded to 53 bits first), and long double arithmetic would lose bits.
  static constexpr uint16_t kAudioX87Control = 0x037F;
#endif

 private:
#if defined(__i386__) || defined(_M_IX86)
  // The x87 environment as FNSTENV writes it in 32-bit protected mode.
  struct X87Environment {
    uint32_t control;
    uint32_t status;
    uint32_t tags;
    uint32_t rest[4];
  };

  // The caller's control word first, then, only when the status word has
  // changed inside, the caller's status word: it can be written only through
  // the whole environment. FNSTENV masks every exception after storing, and
  // FLDENV loads the stored (the caller's) control word back.
  void RestoreX87() {
    uint16_t control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    if (control != m_caller_x87_control) __asm__ __volatile__("fldcw %0" : : "m"(m_caller_x87_control));
    uint16_t status;
    __asm__ __volatile__("fnstsw %0" : "=m"(status));
    if (status == m_caller_x87_status) return;
    X87Environment environment;
    __asm__ __volatile__("fnstenv %0" : "=m"(environment));
    environment.status = (environment.status & 0xFFFF0000u) | m_caller_x87_status;
    __asm__ __volatile__("fldenv %0" : : "m"(environment));
  }

  uint16_t m_caller_x87_control;
  uint16_t m_caller_x87_status;
#endif
  const unsigned m_caller_control;
};

#endif
