#pragma once
// Loops over the update instances of a large pack, whose memory no longer
// fits in the caches: the memory an item's turn reads is asked for in
// stages, some items ahead of its turn (each stage reads what the one
// before fetched), so that the misses of several items overlap instead of
// coming one at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/zpkcore/cim_instance.h"

// Calls `stage(j, s)` for s = stages..1 on the item j = i + s * kPrefetchStride
// (where there is one): called at the top of the turn of each item i of a
// loop over `count` items, it takes every item through the stages from the
// highest down before its turn.
constexpr std::size_t kPrefetchStride = 4;
template <typename Stage>
void fetchAhead(std::size_t i, std::size_t count, int stages, Stage&& stage) {
  for (int s = stages; s >= 1; --s) {
    const std::size_t j = i + static_cast<std::size_t>(s) * kPrefetchStride;
    if (j < count) stage(j, s);
  }
}

// The stages of reading one property, and `depth` levels of what its value
// owns (TCIMValue::PrefetchOwned), from the in-memory model's instances;
// instances of other kinds are not prefetched.
class PropertyPrefetch {
 public:
  static constexpr int kStages = 4;
  PropertyPrefetch(std::string name, int depth) : name_(std::move(name)), depth_(depth) {}
  void stage(const NORXZPK20::ICIMInstance* instance, int s) {
    if (s == 4) {
      NORXZPK20::TCIMInstance::PrefetchAt(instance);
      return;
    }
    const NORXZPK20::TCIMInstance* own = NORXZPK20::TCIMInstance::Own(instance);
    if (own == nullptr) return;
    const int index = indexIn(own->Class());
    if (index < 0) return;
    if (s == 3) {
      own->PrefetchValueAt(static_cast<std::size_t>(index));
    } else {
      // Stage 2 fetches the first level, stage 1 the rest.
      if (s == 1 && depth_ < 2) return;
      own->ValueAt(static_cast<std::size_t>(index))
          .PrefetchOwned(NORXZPK20::TCIMValue::TPrefetchFor::kRead, s == 2 ? 1 : depth_);
    }
  }

 private:
  // The classes live as long as the instances of the loop that use them.
  int indexIn(const NORXZPK20::ICIMClass& decl) {
    if (&decl != class_) {
      class_ = &decl;
      index_ = decl.FindPropertyIndex(name_);
    }
    return index_;
  }

  std::string name_;
  int depth_;
  const NORXZPK20::ICIMClass* class_ = nullptr;
  int index_ = -1;
};

// The stages of freeing an instance (stages 3..1): the instance, its
// values and the headers of the blocks they own. (The texts of a string
// array's elements are not prefetched: walking the elements for them
// costs what it saves.)
constexpr int kFreeStages = 3;
inline void prefetchForFree(const NORXZPK20::ICIMInstance* instance, int s) {
  using NORXZPK20::TCIMInstance;
  if (s == 3) {
    TCIMInstance::PrefetchAt(instance);
    return;
  }
  const TCIMInstance* own = TCIMInstance::Own(instance);
  if (own == nullptr) return;
  if (s == 2) {
    own->PrefetchValues();
  } else {
    own->PrefetchOwned(NORXZPK20::TCIMValue::TPrefetchFor::kFree, 1);
  }
}

// Drops the handles in order, prefetching ahead for the instances whose
// last handle is dropped what freeing them reads.
inline void releaseFetchedAhead(std::vector<std::shared_ptr<NORXZPK20::ICIMInstance>>& instances) {
  for (std::size_t i = 0; i < instances.size(); ++i) {
    fetchAhead(i, instances.size(), kFreeStages, [&](std::size_t j, int s) {
      // The first stage reads nothing; after it, one that another holder keeps is left.
      if (s == kFreeStages || instances[j].use_count() == 1) prefetchForFree(instances[j].get(), s);
    });
    instances[i].reset();
  }
  instances.clear();
}
