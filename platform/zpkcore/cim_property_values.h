#pragma once
// The values an instance was given, each under the declaration index of its
// property, in index order and in one block of memory: an instance holds the
// properties it has, not a slot for every property its class declares.
// Classes have at most 65,536 properties (status 2 beyond).

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/zpkcore/cim_value.h"

namespace NORXZPK20 {

class TCIMPropertyValues {
 public:
  TCIMPropertyValues() = default;
  ~TCIMPropertyValues();
  TCIMPropertyValues(const TCIMPropertyValues&) = delete;
  TCIMPropertyValues& operator=(const TCIMPropertyValues&) = delete;

  // The value given at `index`; nullptr when none was.
  const TCIMValue* Find(std::size_t index) const;
  // Gives `index` its value, replacing the one given before.
  void Set(std::size_t index, TCIMValue value);
  // Whether Append may take `index`: there is room left, and it lies above
  // every index given so far and within the limit.
  bool CanAppend(std::size_t index) const {
    return block_ != nullptr && block_->size < block_->capacity && index <= kMaxIndex &&
           (block_->size == 0 || Indices(block_)[block_->size - 1] < index);
  }
  // Set of an index CanAppend allows: the value goes to the end, found by no search.
  void Append(std::size_t index, TCIMValue&& value) {
    new (&Values(block_)[block_->size]) TCIMValue(std::move(value));
    Indices(block_)[block_->size] = static_cast<std::uint16_t>(index);
    ++block_->size;
  }
  // Room for `count` values in all, so that giving them allocates once.
  void Reserve(std::size_t count);
  // Gives back the room no value uses (none of room it was lent).
  void ShrinkToFit();
  // The bytes of room for `capacity` values, for Lend.
  static std::size_t RoomFor(std::size_t capacity);
  // Takes `room` (RoomFor(capacity) bytes, 8-aligned, owned by the caller
  // and outliving this) as its block while it holds no values: a holder
  // that allocates its values with itself. Values beyond it move to a
  // block of their own.
  void Lend(void* room, std::size_t capacity);

  std::size_t Size() const { return block_ == nullptr ? 0 : block_->size; }
  std::size_t Capacity() const { return block_ == nullptr ? 0 : block_->capacity; }
  // Whether the values lie in room lent (Lend).
  bool InLentRoom() const { return block_ != nullptr && block_->lent != 0; }
  // The n-th value in index order and its index.
  std::size_t IndexAt(std::size_t n) const { return Indices(block_)[n]; }
  const TCIMValue& ValueAt(std::size_t n) const { return Values(block_)[n]; }

 private:
  static constexpr std::size_t kMaxIndex = 0xFFFF;
  // A block: this header, `capacity` indices, then `capacity` values.
  struct THeader {
    std::uint32_t size;
    std::uint32_t capacity : 31;
    std::uint32_t lent : 1;  // the block is room lent, not ours to free
  };
  static std::size_t ValuesOffset(std::size_t capacity);
  static std::uint16_t* Indices(THeader* block) { return reinterpret_cast<std::uint16_t*>(block + 1); }
  static TCIMValue* Values(THeader* block) {
    return reinterpret_cast<TCIMValue*>(reinterpret_cast<char*>(block) + ValuesOffset(block->capacity));
  }
  // The position of `index`, or where it would go.
  std::size_t LowerBound(std::size_t index) const;
  void Resize(std::size_t capacity);  // capacity >= Size()
  void Free(THeader* block) {
    if (block->lent == 0) ::operator delete(block);
  }

  THeader* block_ = nullptr;
};

}  // namespace NORXZPK20
