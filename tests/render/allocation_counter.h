#pragma once
// Counts the allocations made through operator new in the test program, so
// that a test can show that a stretch of code allocates nothing.
#include <cstddef>

std::size_t AllocationCount();
