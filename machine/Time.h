// Machine time helpers shared by the devices.
#pragma once

#include "machine/Machine.h"

namespace machine {

constexpr TimeNs kNever = ~TimeNs{0};

// floor(n * 1e9 * num / den) without overflow: the time of the n-th step of a clock. In 64 bits
// while the product fits (days of steps of the clocks here), which is cheaper than 128.
inline TimeNs ScaledTime(uint64_t n, uint64_t num, uint64_t den) {
  uint64_t scale = 0, product = 0;
  if (!__builtin_mul_overflow(num, 1000000000ull, &scale) &&
      !__builtin_mul_overflow(n, scale, &product)) {
    return product / den;
  }
  return static_cast<TimeNs>(static_cast<unsigned __int128>(n) * num * 1000000000ull / den);
}

}  // namespace machine
