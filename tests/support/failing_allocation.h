// Makes the non-throwing allocations of a program and the libraries it loads
// fail on request. The failing functions come from failing_allocation.cpp,
// which the test program itself must be built from (ENABLE_EXPORTS): the
// program's own allocation functions reach the libraries' calls on ELF
// targets only, and not under AddressSanitizer, which owns them.
#pragma once

#include <cstddef>

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
#define OX_FAILS_ALLOCATIONS 1
#endif

namespace oxtest {

// While one lives, every non-throwing allocation of at least `size` bytes
// fails.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t size);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // The allocations refused so far.
  int refused() const;
};

}  // namespace oxtest
