#pragma once
// Whole-number arithmetic that never wraps, in the house's two policies:
// saturating, for figures that stay meaningful at the bound (a sum of prices
// beyond 64 bits stays the largest amount, an instant far in the future stays
// far), and checked, for figures from a request, whose overflow is refused
// with the caller's own text; and exact, for every figure a row stores or an
// answer shows, held where the web client's numbers are exact. Pure: the
// standard library, the error type, the core's saturating arithmetic and its
// bound of exact numbers.
#include <cstdint>

#include "core/errors.h"
#include "core/saturating.h"
#include "core/util.h"

namespace vt::money {

// The saturating policy is the core's plain arithmetic, named here too so
// that a sum of money reads as money's.
using vt::addSat;
using vt::kMaxInt;
using vt::kMinInt;
using vt::mulSat;
using vt::subSat;

// a + b, a - b and a × b, or ApiError 400 with text when they do not fit.
inline int64_t checkedAdd(int64_t a, int64_t b, const char* text) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw ApiError(400, text);
  return r;
}

inline int64_t checkedSub(int64_t a, int64_t b, const char* text) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw ApiError(400, text);
  return r;
}

inline int64_t checkedMul(int64_t a, int64_t b, const char* text) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw ApiError(400, text);
  return r;
}

// Whether v is an exact number either side of 0 (|v| at most 2^53 - 1): the
// range of every amount, quantity and balance a row stores, so that no figure
// the client shows, and no sum of a few of them, is wrong.
inline constexpr bool isExactAmount(int64_t v) { return v >= -kMaxExactNumber && v <= kMaxExactNumber; }

// a + b and a × b of figures to be stored, or ApiError 400 with text when the
// result is not an exact number: refused, as a single amount past the bound
// of a request is, rather than carried on inexact or saturated.
inline int64_t exactAdd(int64_t a, int64_t b, const char* text) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r) || !isExactAmount(r)) throw ApiError(400, text);
  return r;
}

inline int64_t exactMul(int64_t a, int64_t b, const char* text) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r) || !isExactAmount(r)) throw ApiError(400, text);
  return r;
}

// Whether a + b, a - b and a × b fit, giving them in out: for a figure that
// is refused, or worked out another way, by a check of its own.
inline bool addFits(int64_t a, int64_t b, int64_t& out) { return !__builtin_add_overflow(a, b, &out); }
inline bool subFits(int64_t a, int64_t b, int64_t& out) { return !__builtin_sub_overflow(a, b, &out); }
inline bool mulFits(int64_t a, int64_t b, int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

}  // namespace vt::money
