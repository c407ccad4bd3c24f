/*
 * Replaces the program's global operator new and delete with versions over malloc and free that
 * can count allocations or refuse large ones. Both forms of new go through Allocate, which obeys
 * thread-local settings changed by the control functions, so threads do not affect each other.
 */
#include "support/allocation_watch.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool watching = false;
thread_local cme::test::AllocationsSeen seen;
thread_local std::size_t refusedFrom = 0;  // 0: nothing refused

void* Allocate(std::size_t size) {
  // Refusal comes before counting, so a refused request changes neither count nor largest.
  if (refusedFrom != 0 && size >= refusedFrom) throw std::bad_alloc();
  if (watching) {
    ++seen.count;
    if (size > seen.largest) seen.largest = size;
  }
  // malloc(0) may return null, but operator new must not, so an empty request takes one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace cme::test {

void StartWatchingAllocations() {
  seen = AllocationsSeen{};
  watching = true;
}

AllocationsSeen StopWatchingAllocations() {
  watching = false;
  return seen;
}

void RefuseAllocationsFrom(std::size_t bytes) { refusedFrom = bytes; }

void StopRefusingAllocations() { refusedFrom = 0; }

}  // namespace cme::test

// The replacements take their memory from malloc, so free is the matching
// release; GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
