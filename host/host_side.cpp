#include "host/host_side.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace orvex {

namespace {

// Host-callback opcodes are the same in both generations.
static_assert(int(ox1::HC_SAMPLE_CLOCK) == int(ox2::HC_SAMPLE_CLOCK), "shared opcodes");
static_assert(int(ox1::HC_PIN_COUNT) == int(ox2::HC_PIN_COUNT), "shared opcodes");

// The registered instances, in a list that only grows. A callback walks it
// without taking a lock or touching thread-local storage, since the thread
// that drives an instance may be a host's real-time audio thread; the few
// instances a program drives make the walk short. Registration and removal
// take the mutex; a removed instance's entry is reused by a later one.
struct Entry {
  std::atomic<const void*> record{nullptr};
  std::atomic<HostSide*> side{nullptr};
  Entry* next = nullptr;  // set before the entry is published, never changed
};
std::mutex registry_mutex;
std::atomic<Entry*> registry_head{nullptr};

// Frees the entries when the program ends, or when the library this code is
// linked into is unloaded (the LV2 bridge); the list is empty afterwards.
struct RegistryRelease {
  ~RegistryRelease() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    Entry* entry = registry_head.exchange(nullptr);
    while (entry) delete std::exchange(entry, entry->next);
  }
} registry_release;

HostSide* Lookup(const void* record) {
  if (!record) return nullptr;
  for (Entry* entry = registry_head.load(std::memory_order_acquire); entry; entry = entry->next) {
    if (entry->record.load(std::memory_order_acquire) == record)
      return entry->side.load(std::memory_order_acquire);
  }
  return nullptr;
}

// Called from module code: nothing may be thrown back across the boundary
// (recording a call can run out of memory), so any failure
// is answered 0, as for an unknown caller.
intptr_t AnswerFor(HostSide* side, int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
  try {
    return side ? side->Answer(opcode, index, value, ptr, opt) : 0;
  } catch (...) {
    return 0;
  }
}

// The floats between one pin's block and the next pin's buffer, which no
// module may touch: the address sanitizer reports a module that does.
void PoisonGap(float* gap, std::size_t count) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(gap, count * sizeof(float));
#else
  (void)gap;
  (void)count;
#endif
}

}  // namespace

HostSide::HostSide(int32_t pin_count, int32_t block_size) {
  Prepare(pin_count, block_size);
}

void HostSide::Prepare(int32_t pin_count, int32_t block_size) {
  pin_count_ = std::max(pin_count, 0);
  block_size_ = std::max(block_size, 1);
  sleep_requested = false;
  reported_status.assign(pin_count_, -1);
  reported_clock.assign(pin_count_, 0);
  constexpr std::size_t kLine = 64 / sizeof(float);  // floats in a cache line
  const std::size_t block = (static_cast<std::size_t>(block_size_) + kLine - 1) / kLine * kLine;
  const std::size_t stride = block + kLine;
  const std::size_t count = static_cast<std::size_t>(pin_count_);
  const std::size_t bytes = count * stride * sizeof(float);
  std::size_t space = bytes + kLine * sizeof(float);
  arena_.reset(new float[space / sizeof(float)]());
  void* start = arena_.get();
  auto* first = static_cast<float*>(std::align(kLine * sizeof(float), bytes, start, space));
  buffers_.resize(count);
  for (std::size_t pin = 0; pin < count; ++pin) {
    buffers_[pin] = first + pin * stride;
    PoisonGap(buffers_[pin] + block_size_, stride - static_cast<std::size_t>(block_size_));
  }
}

float* HostSide::PinBuffer(int32_t pin) const {
  if (pin < 0 || pin >= pin_count_) return nullptr;
  return buffers_[pin];
}

std::vector<HostCall> HostSide::CallsWithOpcode(int32_t opcode) const {
  std::vector<HostCall> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
               [opcode](const HostCall& call) { return call.opcode == opcode; });
  return found;
}

intptr_t HostSide::Answer(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
  if (recording) {
    try {
      calls.push_back({opcode, index, value, reinterpret_cast<intptr_t>(ptr), opt});
    } catch (...) {
      recording = false;  // out of memory: the answer matters more than the record
    }
  }
  switch (opcode) {
    case ox2::HC_SEND_PIN_STATUS:
      if (index >= 0 && index < pin_count_) {
        reported_status[index] = value;
        reported_clock[index] = static_cast<int32_t>(reinterpret_cast<intptr_t>(ptr));
      }
      return 0;
    case ox2::HC_SET_PIN_VALUE:
      return 0;
    case ox2::HC_SAMPLE_CLOCK:
      return sample_clock;
    case ox2::HC_PIN_BUFFER:
      return reinterpret_cast<intptr_t>(PinBuffer(index));
    case ox2::HC_BLOCK_START_CLOCK:
      return block_start_clock;
    case ox2::HC_SLEEP:
      sleep_requested = true;
      return 0;
    case ox2::HC_PIN_COUNT:
      return pin_count_;
    case ox2::HC_PROCESS_CHANGED:
      ++process_changes;
      return 0;
    default:
      return 0;
  }
}

void RegisterInstance(const void* record, HostSide* side) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(registry_mutex);
  Entry* unused = nullptr;
  for (Entry* entry = registry_head.load(std::memory_order_relaxed); entry; entry = entry->next) {
    const void* registered = entry->record.load(std::memory_order_relaxed);
    if (registered == record) {
      entry->side.store(side, std::memory_order_release);
      return;
    }
    if (!registered && !unused) unused = entry;
  }
  if (!unused) {
    unused = new Entry;
    unused->next = registry_head.load(std::memory_order_relaxed);
    unused->side.store(side, std::memory_order_relaxed);
    unused->record.store(record, std::memory_order_relaxed);
    registry_head.store(unused, std::memory_order_release);
    return;
  }
  // The side first: a callback that finds the record finds its side.
  unused->side.store(side, std::memory_order_release);
  unused->record.store(record, std::memory_order_release);
}

void UnregisterInstance(const void* record, const HostSide* side) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(registry_mutex);
  for (Entry* entry = registry_head.load(std::memory_order_relaxed); entry; entry = entry->next) {
    if (entry->record.load(std::memory_order_relaxed) != record) continue;
    // A record address names one instance only while it lives: once the
    // module has freed it, a new instance may have been made there and
    // registered with its own side, and that entry is not this one's.
    if (entry->side.load(std::memory_order_relaxed) != side) return;
    entry->record.store(nullptr, std::memory_order_release);
    entry->side.store(nullptr, std::memory_order_release);
    return;
  }
}

extern "C" intptr_t OX_CDECL HostCallbackGen1(ox1::OXModuleRecord* record, int32_t opcode, int32_t index,
                                              int32_t value, void* ptr, float opt) {
  return AnswerFor(Lookup(record), opcode, index, value, ptr, opt);
}

extern "C" intptr_t OX_CDECL HostCallbackGen2(ox2::OXModuleRecord* record, int32_t opcode, int32_t index,
                                              int32_t value, void* ptr, float opt) {
  return AnswerFor(record ? static_cast<HostSide*>(record->host_handle) : nullptr, opcode, index, value, ptr,
                   opt);
}

}  // namespace orvex
