#pragma once
// Watches the allocations made through operator new by the calling thread,
// so that a test can show that a stretch of code allocates nothing, or
// nothing large.
#include <cstddef>

namespace cme::test {

struct AllocationsSeen {
  std::size_t count = 0;    // allocations made while watching
  std::size_t largest = 0;  // bytes of the largest of them
};

void StartWatchingAllocations();
AllocationsSeen StopWatchingAllocations();

// Until StopRefusingAllocations, every allocation of at least `bytes` made
// through operator new by the calling thread fails with std::bad_alloc, as
// it would when the memory is exhausted (ulimit -v).
void RefuseAllocationsFrom(std::size_t bytes);
void StopRefusingAllocations();

}  // namespace cme::test
