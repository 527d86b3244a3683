/*
 * Replaces malloc, calloc, realloc and the global operator new and delete. The replacements
 * forward to the C library's __libc_ entry points, and while counting is on each call adds one to
 * a shared atomic counter. StartCountingAllocations resets the counter and turns counting on;
 * StopCountingAllocations turns it off and returns the total, so the two are called in pairs.
 * While a RefusedAllocations object lives, the non-throwing operator new returns null for sizes at
 * or above its threshold and counts those refusals separately. Relaxed atomics let allocations on
 * any thread read the flags.
 */
#include "tests/support/allocation_interceptor.h"

#if OX_COUNTS_ALLOCATIONS

#include <atomic>
#include <cstdlib>
#include <new>

// These reach the C library's allocator directly, since calling the replaced malloc from inside it
// would recurse.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
std::atomic<bool> refusing{false};
std::atomic<std::size_t> smallest_refused{0};
std::atomic<int> refusals{0};

void* Counted(void* block) {
  // A counted call is counted whether or not it returned a block.
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* NonThrowing(std::size_t size) {
  if (refusing.load(std::memory_order_relaxed) && size >= smallest_refused.load(std::memory_order_relaxed)) {
    refusals.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  // A zero-byte request asks for one byte, so a non-null block comes back; a refused request never
  // reaches this line and is not counted as an allocation.
  return Counted(__libc_malloc(size ? size : 1));
}
}  // namespace

namespace oxtest {

void StartCountingAllocations() {
  // The counter is cleared before counting starts, so stray allocations from other threads in
  // between are not added.
  allocations = 0;
  counting = true;
}

int StopCountingAllocations() {
  counting = false;
  return allocations;
}

RefusedAllocations::RefusedAllocations(std::size_t smallest) {
  smallest_refused = smallest;
  refusals = 0;
  refusing = true;
}

RefusedAllocations::~RefusedAllocations() { refusing = false; }

int RefusedAllocations::refused() const { return refusals; }

}  // namespace oxtest

#define OX_VISIBLE __attribute__((visibility("default")))
extern "C" OX_VISIBLE void* malloc(std::size_t size) {
  return Counted(__libc_malloc(size));
}
extern "C" OX_VISIBLE void* calloc(std::size_t count, std::size_t size) {
  return Counted(__libc_calloc(count, size));
}
extern "C" OX_VISIBLE void* realloc(void* block, std::size_t size) {
  return Counted(__libc_realloc(block, size));
}
OX_VISIBLE void* operator new(std::size_t size) {
  void* block = Counted(__libc_malloc(size ? size : 1));
  if (!block) throw std::bad_alloc();
  return block;
}
OX_VISIBLE void* operator new[](std::size_t size) {
  return operator new(size);
}
OX_VISIBLE void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return NonThrowing(size);
}
OX_VISIBLE void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return NonThrowing(size);
}
OX_VISIBLE void operator delete(void* block) noexcept {
  std::free(block);
}
OX_VISIBLE void operator delete[](void* block) noexcept {
  std::free(block);
}
OX_VISIBLE void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
OX_VISIBLE void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}

#endif
