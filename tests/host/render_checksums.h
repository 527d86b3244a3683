// What the renders of render_checksum_test give, as FNV-1a checksums of the
// output samples' bits: one set of figures for every target (32-bit and
// 64-bit x86 Linux, 32-bit Windows, 64-bit ARM Linux), which all must match.
// A change that alters the output on purpose changes them here, once.
#pragma once

#include <cstdint>

namespace oxtest {

struct RenderChecksum {
  const char* render;
  uint64_t checksum;
};

// Both inputs streamed: the chorus with its internal LFOs, with the
// external sources, bypassed, and with the internal LFOs again; a control
// changed every 32 samples throughout.
constexpr RenderChecksum kChorusRoutinesChecksum = {"chorus routines", 0x03986d27d8a6b17cull};
// Only In L streamed, In R a constant changed between 0 and other values:
// the chorus falls silent at pin changes while In R is 0 and its left output
// low, and wakes at a change that makes In R another value.
constexpr RenderChecksum kChorusSilenceChecksum = {"chorus silence", 0x7a95570e170274c8ull};
// The drift on, a target every 1/100 s, its depth changed every 32 samples,
// from the library's first draw.
constexpr RenderChecksum kDriftChecksum = {"drift", 0x1bdb5f5dc9ded155ull};

}  // namespace oxtest
