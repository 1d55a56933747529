#pragma once
// Whole-number arithmetic that stops at the 64-bit bounds instead of
// wrapping, for any count that stays meaningful there: the bytes of a file or
// a disk, an instant far in the future, a length of minutes, a sum of prices.
// Plain arithmetic that knows no figure's meaning; money's checked and exact
// forms, which refuse what does not fit, stand beside it in money/arith.h.
#include <cstdint>
#include <limits>

namespace vt {

inline constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();

inline int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMaxInt : kMinInt;
  return r;
}

inline int64_t subSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMaxInt : kMinInt;
  return r;
}

inline int64_t mulSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kMinInt : kMaxInt;
  return r;
}

}  // namespace vt
