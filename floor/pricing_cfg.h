#pragma once
// The pricing engine's records filled from the core's billing settings and the
// catalogue's schedule, kept apart so that floor/pricing.h stays free of the core.
#include "core/settings.h"
#include "floor/catalog.h"
#include "floor/pricing.h"

namespace vt::floor {

// Taken as loaded: the settings loader has already turned empty modes into
// "up" and an empty round target into "game".
inline BillingRules billingRules(const BillingCfg& c) {
  BillingRules b;
  b.free_minutes = c.free_minutes;
  b.time_step = c.time_step;
  b.time_mode = c.time_mode;
  b.min_minutes = c.min_minutes;
  b.min_amount = c.min_amount;
  b.amount_step = c.amount_step;
  b.amount_mode = c.amount_mode;
  b.round_target = c.round_target;
  b.customer_discount_on = c.customer_discount_on;
  return b;
}

inline SpecialHours specialHours(const Special& s) {
  SpecialHours h;
  h.enabled = s.enabled;
  h.windows.reserve(s.windows.size());
  for (const auto& w : s.windows) h.windows.push_back({w.from, w.to, w.days});
  return h;
}

}  // namespace vt::floor
