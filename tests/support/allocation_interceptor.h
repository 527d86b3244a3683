// Counts the heap allocations a program and the libraries it loads make
// (operator new and the malloc family), on every thread, and can make the
// non-throwing operator new fail, as it does when memory runs out. The counting
// functions come from allocation_interceptor.cpp, which the test program
// itself must be built from (ENABLE_EXPORTS): the program's own allocation
// functions reach the libraries' calls on ELF targets only; on Windows each
// DLL keeps its own, and under the sanitizers they own them.
#pragma once

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define OX_COUNTS_ALLOCATIONS 1
#endif

#include <cstddef>

namespace oxtest {

void StartCountingAllocations();
// The allocations since the start; counting stops.
int StopCountingAllocations();

// While it lives, every non-throwing operator new (single or array) of at
// least `smallest` bytes answers null.
class RefusedAllocations {
 public:
  explicit RefusedAllocations(std::size_t smallest);
  ~RefusedAllocations();
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;

  // How many allocations were refused so far.
  int refused() const;
};

}  // namespace oxtest
