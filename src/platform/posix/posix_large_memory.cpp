#include <sys/mman.h>

#include <cstdint>

#include "platform/large_memory.h"

namespace cme {

void AdviseLargeBlock(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Transparent huge pages: 2 MB on x86-64. Only whole large pages inside
  // the block are advised, so memory around it is never touched.
  constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const std::uintptr_t last = (begin + bytes) & ~(LARGE_PAGE - 1);
  if (data == nullptr || last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint: result unused
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace cme
