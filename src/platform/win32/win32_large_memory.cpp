#include "platform/large_memory.h"

namespace cme {

// Large pages on Windows need a privilege that an editor does not hold, and
// must be asked for when the memory is reserved: no hint to give here.
void AdviseLargeBlock(void*, std::size_t) {}

}  // namespace cme
