// Program entry of qlpki_cli: runs in its own directory, where its data files
// are, and ends with the run's exit code (RunProgram: no exception leaves it),
// without freeing what the run built (TRunEnding::kExitAtOnce).
#include <cstddef>
#include <memory>

#include "platform/zpkos/os_specific.h"
#include "qlpki_cli/main_controller.h"
#include "qlpki_cli/program_entry.h"

namespace {
// A compare of a large pack against a large inventory holds a few hundred
// megabytes of instances and values (over 300 MiB for a 200 MiB pack); the
// heap is readied for that at once. Only address space is reserved: a page
// costs when it is first used, and only the reserved range gets huge pages
// (the heap's later steps get small ones, each a fault of its own).
// The query's filters free tens of thousands of updates, each of dozens of
// small blocks: those are merged as they are freed.
constexpr std::size_t kHeapReserve = 1024u << 20;
}  // namespace

int main(int argc, char** argv) {
  (void)NORXZPK20::TOSSpecific::ReserveHeap(kHeapReserve);
  (void)NORXZPK20::TOSSpecific::MergeFreedBlocksAtOnce();
  return RunProgram([argc, argv] {
    NORXZPK20::TOSSpecific::SetCurrentDir(NORXZPK20::TOSSpecific::GetProgramDir());
    return std::make_unique<MainController>(argc, argv);
  }, TRunEnding::kExitAtOnce);
}
