#pragma once
// The practice shop every workspace but work is filled with once: tariffs,
// stations, buffet categories and products, and an administrator without a PIN.
#include <cstdint>
#include <string>

#include "core/app.h"

namespace vt::maintenance {

// The opening step that fills a database of the welcome, demo or legacy
// workspace once (meta "seeded"); a work database is never filled. Writes
// every row in one transaction with one instant; throws when that fails, and
// when "seeded" cannot be read, so a failed read never fills a database twice.
void seed(App& app, db::DB& h, const std::string& mode);

// The stock a sample product with this code and name is given without a
// stock move (the practice shop has no purchase history); 0 for any other.
int64_t sampleOpeningStock(const std::string& code, const std::string& name);

}  // namespace vt::maintenance
