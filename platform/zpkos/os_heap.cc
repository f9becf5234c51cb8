// The heap set-up of TOSSpecific (os_specific.h) for a run that builds a
// namespace of hundreds of megabytes. Each first touch of a heap page is a
// page fault, which dominates such a run; huge pages make that one fault
// per 2 MiB.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/zpkos/os_specific.h"

namespace NORXZPK20 {

namespace {

constexpr std::uintptr_t kHugePageSize = std::uintptr_t{2} << 20;
// Blocks below the allocator's mmap threshold always come from the heap top.
constexpr std::size_t kGrowBlock = 64u << 10;
constexpr int kMaxGrowBlocks = 256;
// Room below the huge-page range for the block that grows the heap and the
// allocator's bookkeeping beside it.
constexpr std::uintptr_t kLeadIn = kGrowBlock + 4096;
// The allocator's own padding (mallopt(3)), for when the reservation fails.
constexpr int kDefaultTopPad = 128 << 10;

std::uintptr_t Address() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

}  // namespace

bool TOSSpecific::ReserveHeap(std::size_t bytes) {
  if (bytes == 0 || bytes > (std::size_t{1} << 30)) return false;
  // The heap grows by the request and this much more, and a trim keeps this
  // much free at its top. An allocator that is not the system's says no.
  if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0) return false;
  // The heap is first moved on to just below a huge-page boundary: else the
  // allocator fills the stretch up to it (on average 1 MiB) with small
  // pages, a fault each, before it reaches the range that gets huge pages.
  // The allocator steps over the stretch, which is never touched. What it
  // writes while the heap grows lands in the lead-in below the boundary:
  // a page written before the advice below would keep its 2 MiB small.
  const std::uintptr_t current = Address();
  const std::uintptr_t skip =
      ((current + kLeadIn + kHugePageSize - 1) & ~(kHugePageSize - 1)) - kLeadIn - current;
  const bool skipped = skip > 0 && sbrk(static_cast<intptr_t>(skip)) != reinterpret_cast<void*>(-1);
  // Take blocks from the top until the heap grows, then give them back:
  // they join the top again, which keeps its new size.
  const std::uintptr_t before = Address();
  void* blocks[kMaxGrowBlocks];
  int taken = 0;
  while (taken < kMaxGrowBlocks && Address() == before) {
    blocks[taken] = std::malloc(kGrowBlock);
    if (blocks[taken] == nullptr) break;
    ++taken;
  }
  const std::uintptr_t after = Address();
  for (int i = 0; i < taken; ++i) std::free(blocks[i]);
  if (after <= before) {
    // Left at the reservation's size, the padding would make every later
    // growth of the heap ask for that much again, and fail the same way.
    mallopt(M_TOP_PAD, kDefaultTopPad);
    // The allocator never reached the stretch stepped over: it goes back.
    if (skipped && Address() == before) (void)sbrk(-static_cast<intptr_t>(skip));
    return false;
  }
  const std::uintptr_t start = (before + kHugePageSize - 1) & ~(kHugePageSize - 1);
  const std::uintptr_t end = after & ~(kHugePageSize - 1);
  // Without transparent huge pages the reservation alone still holds.
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  return true;
}

bool TOSSpecific::MergeFreedBlocksAtOnce() { return mallopt(M_MXFAST, 0) == 1; }

}  // namespace NORXZPK20
