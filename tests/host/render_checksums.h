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
constexpr RenderChecksum kChorusRoutinesChecksum = {"chorus routines", 0x0};
// Only In L streamed, In R a constant 0: the chorus falls silent at pin
// changes while its left output is low, and wakes at the next.
constexpr RenderChecksum kChorusSilenceChecksum = {"chorus silence", 0x0};
// The drift on, a target every 1/100 s, its depth changed every 32 samples,
// from the library's first draw.
constexpr RenderChecksum kDriftChecksum = {"drift", 0x0};

}  // namespace oxtest
