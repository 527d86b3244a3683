#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/ox_interfaces.h"

namespace orvex {

// One call an instance made to the host.
struct HostCall {
  int32_t opcode;
  int32_t index;
  int32_t value;
  intptr_t ptr;
  float opt;
};

// The host's side of one module instance: the answers it gives through the
// host callback, the sample buffers it owns (one block per pin, at addresses
// that stay put for the instance's life) and, when asked, a record of every
// callback call. Used from the thread that drives the instance.
class HostSide {
 public:
  // No pins yet: the instance is only being described.
  HostSide() : HostSide(0, 1) {}
  HostSide(int32_t pin_count, int32_t block_size);
  HostSide(const HostSide&) = delete;
  HostSide& operator=(const HostSide&) = delete;

  // [main-thread] Sizes the side for the instance's pins and block size, with fresh
  // buffers and no reports, before the instance is opened; the count of
  // process-entry changes runs on, since the boundary follows it.
  void Prepare(int32_t pin_count, int32_t block_size);

  int32_t pin_count() const { return pin_count_; }
  int32_t block_size() const { return block_size_; }
  // [any thread] The host's buffer for `pin`; null for a pin number outside
  // the instance.
  // Every buffer is made by Prepare, so asking (from the host callback on
  // the audio thread, say) allocates nothing.
  float* PinBuffer(int32_t pin) const;

  // What HC_SAMPLE_CLOCK and HC_BLOCK_START_CLOCK answer.
  int32_t sample_clock = 0;
  int32_t block_start_clock = 0;

  // What the instance told the host.
  bool sleep_requested = false;
  int process_changes = 0;
  std::vector<int32_t> reported_status;  // per pin, -1 until reported
  std::vector<int32_t> reported_clock;   // per pin, clock of the last report

  // The call record; kept only while a test turns `recording` on.
  bool recording = false;
  std::vector<HostCall> calls;
  std::vector<HostCall> CallsWithOpcode(int32_t opcode) const;

  // [audio-thread] Answers one callback call (the module's thread: the
  // audio thread once the instance is open); allocates only while
  // `recording`, a tests' tool.
  intptr_t Answer(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);

 private:
  int32_t pin_count_ = 0;
  int32_t block_size_ = 1;
  // Every pin's buffer, in one allocation: each starts on a cache line of
  // its own, so no vector load or store of a block's samples straddles two
  // lines, and one line further round a 4 KiB page than the one before, so
  // the buffers a block streams through never share the low address bits
  // by which a processor matches loads with earlier stores. A line between
  // neighbours catches a module that writes past its block (under the
  // address sanitizer).
  std::unique_ptr<float[]> arena_;
  std::vector<float*> buffers_;
};

// Connects a generation-1 record to the HostSide that answers its callback
// calls (a generation-2 record carries its HostSide as its host handle).
// Safe to use from several threads; each instance is still driven by one.
// A callback finds its instance without a lock, allocation or
// thread-local storage, so a real-time thread may drive the instance.
//
// Registering a record address that is registered already hands it to the
// new side: the module freed the old instance there and made a new one.
// Unregistering removes the record's entry only while it still names
// `side`, so an instance closed on one thread never removes the instance
// another thread has just made at the address its module freed (the old
// side lives until its unregistering returns, so the pair cannot recur).
void RegisterInstance(const void* record, HostSide* side);
void UnregisterInstance(const void* record, const HostSide* side);

// The callbacks handed to modules of each generation. A generation-1 call
// from a record that is not registered, and a generation-2 call from a
// record without a host handle, are answered 0.
extern "C" intptr_t OX_CDECL HostCallbackGen1(ox1::OXModuleRecord* record, int32_t opcode, int32_t index,
                                              int32_t value, void* ptr, float opt);
extern "C" intptr_t OX_CDECL HostCallbackGen2(ox2::OXModuleRecord* record, int32_t opcode, int32_t index,
                                              int32_t value, void* ptr, float opt);

}  // namespace orvex
