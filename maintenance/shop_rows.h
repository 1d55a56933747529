#pragma once
// The rows a new shop's first content is written as, by the setup and by the
// demo's samples: each table's own row type, bound from its fields. A column
// a writer has no value for keeps the value the schema would give it.
#include <cstdint>
#include <string>

#include "access/users.h"
#include "backoffice/catalog.h"
#include "backoffice/warehouses.h"
#include "core/db.h"
#include "floor/catalog.h"
#include "money/products.h"

namespace vt::maintenance {

// A switched-on station without a colour or a note.
inline floor::Station station(std::string name, std::string kind, int64_t tariffID, int64_t sort) {
  floor::Station s;
  s.name = std::move(name);
  s.kind = std::move(kind);
  s.tariff_id = tariffID;
  s.sort = sort;
  return s;
}

}  // namespace vt::maintenance
