#pragma once
// The values a broadcast channel holds, by sequence number. Every value pushed gets the next
// number, counting from 0, and is kept until `capacity` newer ones have come. A reader is nothing
// but a number, its cursor: the number of the value it reads next. When the oldest value kept has
// passed a cursor, its reader lost the values in between: that is its lag, and it goes on with the
// oldest value kept. A reader may start at any number up to end(): one that starts at a number
// taken earlier reads what came since, or learns how many of those it lost.
// Pure: not thread-safe; its channel guards it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vlz::util {

template <class T>
class Ring {
 public:
  explicit Ring(std::size_t capacity) {
    if (capacity == 0) throw std::invalid_argument("a broadcast channel needs a capacity of 1 or more");
    slots_.resize(capacity);
  }

  // The number the next value gets: how many values were ever pushed.
  std::uint64_t end() const { return end_; }
  // The number of the oldest value kept; end() while none is.
  std::uint64_t oldest() const { return end_ > slots_.size() ? end_ - slots_.size() : 0; }

  // Keeps `value` under the number end(), and hands back the value it took the place of, for the
  // caller to destroy where it suits it.
  T push(T value) {
    std::swap(slots_[end_ % slots_.size()], value);
    ++end_;
    return value;
  }

  // How many values a reader at `cursor` has lost: how far the oldest value kept has passed it.
  std::uint64_t lag(std::uint64_t cursor) const { return cursor < oldest() ? oldest() - cursor : 0; }

  // The value numbered `number`, which must be kept: oldest() <= number < end().
  const T& at(std::uint64_t number) const { return slots_[number % slots_.size()]; }

  // Moves `cursor` past its lag and appends up to `most` of the values after it to `out`, moving
  // it past those too. Returns the lag.
  std::uint64_t read(std::uint64_t& cursor, std::vector<T>& out, std::size_t most) const {
    const std::uint64_t lost = lag(cursor);
    cursor += lost;
    const std::uint64_t ready = std::min<std::uint64_t>(end_ - cursor, most);
    for (std::uint64_t i = 0; i < ready; ++i) out.push_back(at(cursor++));
    return lost;
  }

 private:
  std::vector<T> slots_;  // value number n lives in slots_[n % capacity]
  std::uint64_t end_ = 0;
};

}  // namespace vlz::util
