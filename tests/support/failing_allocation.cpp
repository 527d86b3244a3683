/*
 * Replaces only the two non-throwing operator new forms. While a FailingAllocations object lives,
 * a request of at least its size returns null and is counted. Any other request goes to malloc.
 */
#include "tests/support/failing_allocation.h"

#if OX_FAILS_ALLOCATIONS

#include <cstdlib>
#include <new>

namespace {

bool failing = false;
std::size_t failing_size = 0;
int refused_count = 0;

void* Allocate(std::size_t size) {
  if (failing && size >= failing_size) {
    ++refused_count;
    return nullptr;
  }
  // A zero-byte request takes one byte, so a non-null block comes back.
  return std::malloc(size ? size : 1);
}

}  // namespace

namespace oxtest {

FailingAllocations::FailingAllocations(std::size_t size) {
  failing_size = size;
  refused_count = 0;
  failing = true;
}

FailingAllocations::~FailingAllocations() {
  failing = false;
}

int FailingAllocations::refused() const {
  return refused_count;
}

}  // namespace oxtest

__attribute__((visibility("default"))) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
__attribute__((visibility("default"))) void* operator new[](std::size_t size,
                                                            const std::nothrow_t&) noexcept {
  return Allocate(size);
}

#endif
