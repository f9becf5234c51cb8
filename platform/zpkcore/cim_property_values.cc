/*
 * Keeps an instance's given values in one block: a header, a sorted array of 16-bit declaration
 * indices, then the values at an aligned offset. Set keeps both arrays sorted by binary search
 * with an end-first shortcut, and grows by doubling. Resize moves the values into a fresh block
 * and frees the old one unless it was lent. Lend lets a holder supply the first block itself,
 * which Free and ShrinkToFit then leave alone.
 */
#include "platform/zpkcore/cim_property_values.h"

#include <algorithm>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

// Values move between blocks and within one without a way back.
static_assert(std::is_nothrow_move_constructible_v<TCIMValue> && std::is_nothrow_move_assignable_v<TCIMValue>);

std::size_t TCIMPropertyValues::ValuesOffset(std::size_t capacity) {
  const std::size_t end = sizeof(THeader) + capacity * sizeof(std::uint16_t);
  // Rounds the end of the index array up to the value alignment; e.g. with an 8-byte header,
  // capacity 3 and an alignment of 8, the end is 8+6=14 and the values start at 16.
  return (end + alignof(TCIMValue) - 1) / alignof(TCIMValue) * alignof(TCIMValue);
}

TCIMPropertyValues::~TCIMPropertyValues() {
  if (block_ == nullptr) return;
  TCIMValue* values = Values(block_);
  // Only the first size slots hold constructed values; the slots beyond them are raw memory.
  for (std::size_t i = 0; i < block_->size; ++i) values[i].~TCIMValue();
  Free(block_);
}

std::size_t TCIMPropertyValues::RoomFor(std::size_t capacity) {
  return ValuesOffset(capacity) + capacity * sizeof(TCIMValue);
}

void TCIMPropertyValues::Lend(void* room, std::size_t capacity) {
  // Ignored while values are held, for capacity zero, and above 65,536, which 16-bit indices
  // cannot address.
  if (Size() != 0 || capacity == 0 || capacity > kMaxIndex + 1) return;
  // An empty owned block is given up before the lent room replaces it.
  if (block_ != nullptr) Free(block_);
  block_ = static_cast<THeader*>(room);
  block_->size = 0;
  block_->capacity = static_cast<std::uint32_t>(capacity);
  block_->lent = 1;
}

std::size_t TCIMPropertyValues::LowerBound(std::size_t index) const {
  if (block_ == nullptr) return 0;
  const std::uint16_t* begin = Indices(block_);
  const std::uint16_t* end = begin + block_->size;
  // Values are mostly given in declaration order: the end is checked first.
  if (begin == end || end[-1] < index) return block_->size;
  return static_cast<std::size_t>(std::lower_bound(begin, end, index) - begin);
}

const TCIMValue* TCIMPropertyValues::Find(std::size_t index) const {
  const std::size_t at = LowerBound(index);
  // at equals Size() when block_ is null, so Indices is never read on a null block.
  if (at == Size() || Indices(block_)[at] != index) return nullptr;
  return &Values(block_)[at];
}

void TCIMPropertyValues::Resize(std::size_t capacity) {
  void* memory = ::operator new(RoomFor(capacity));
  auto* block = static_cast<THeader*>(memory);
  block->size = 0;
  block->capacity = static_cast<std::uint32_t>(capacity);
  block->lent = 0;
  if (block_ != nullptr) {
    TCIMValue* from = Values(block_);
    TCIMValue* to = Values(block);
    std::copy_n(Indices(block_), block_->size, Indices(block));
    // Each value is moved and then its source destroyed, since Free releases the old bytes without
    // running destructors.
    for (std::size_t i = 0; i < block_->size; ++i) {
      new (&to[i]) TCIMValue(std::move(from[i]));
      from[i].~TCIMValue();
    }
    block->size = block_->size;
    Free(block_);
  }
  block_ = block;
}

void TCIMPropertyValues::Reserve(std::size_t count) {
  if (count > (block_ == nullptr ? 0 : block_->capacity)) Resize(count);
}

void TCIMPropertyValues::ShrinkToFit() {
  // Lent room is never exchanged for a smaller block, so the holder's room stays in use.
  if (block_ == nullptr || block_->size == block_->capacity || block_->lent != 0) return;
  if (block_->size == 0) {
    ::operator delete(block_);
    block_ = nullptr;
    return;
  }
  Resize(block_->size);
}

void TCIMPropertyValues::Set(std::size_t index, TCIMValue value) {
  if (index > kMaxIndex) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter,
                        "a class with more than " + std::to_string(kMaxIndex + 1) + " properties");
  }
  std::size_t at = LowerBound(index);
  const std::size_t size = Size();
  if (at < size && Indices(block_)[at] == index) {
    Values(block_)[at] = std::move(value);
    return;
  }
  // Capacity doubles from a minimum of 4: the first Set allocates 4 slots, and the fifth grows
  // them to 8.
  if (block_ == nullptr || size == block_->capacity) Resize(std::max<std::size_t>(4, size * 2));
  std::uint16_t* indices = Indices(block_);
  TCIMValue* values = Values(block_);
  if (at == size) {
    new (&values[size]) TCIMValue(std::move(value));
  } else {
    // The last value is move-constructed into the raw slot at size, which is not yet an object,
    // and the others shift by move assignment; e.g. with indices 2,5,9, Set(4) gives at=1, so 9
    // goes to slot 3, 5 to slot 2 and the new value to slot 1.
    new (&values[size]) TCIMValue(std::move(values[size - 1]));
    for (std::size_t i = size - 1; i > at; --i) values[i] = std::move(values[i - 1]);
    values[at] = std::move(value);
    std::copy_backward(indices + at, indices + size, indices + size + 1);
  }
  indices[at] = static_cast<std::uint16_t>(index);
  ++block_->size;
}

}  // namespace NORXZPK20
