#pragma once
// Hints about large blocks of memory.
#include <cstddef>

namespace cme {

// A block of fresh memory (say a region step's 100 MB of records) is about
// to be written whole: asks the system to back it with large pages where it
// can, so that its first writes take a few page faults instead of one per
// 4 KB page. Only a hint: what the block holds does not change, blocks
// smaller than a large page are left alone, and where the system has no
// such hint nothing happens.
void AdviseLargeBlock(void* data, std::size_t bytes);

}  // namespace cme
