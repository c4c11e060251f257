#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/records.h"

namespace brenvik::document {

// What the edits of entries share with the alternatives (see Document's alternatives section).

// The stored reference of an alternatives entry saved under `part` in a bouquet of `type`.
std::string alternatives_reference(std::string_view part, std::string_view type);

// The first of "de01", "de02"... not in `used`.
std::string free_alternatives_part(const std::set<std::string>& used);

// Alternatives entries among `entries`, going into a bouquet of `type`, whose part is in `used`
// take a free one (a copy must not write over its original's file); every part they end with
// joins `used`. Returns the positions of those given a new part.
std::vector<size_t> own_alternatives_parts(std::vector<BouquetService>& entries, std::string_view type,
                                           std::set<std::string>& used);

// Removes an alternatives entry's alternatives of the services `keys`; whether any went.
bool drop_alternatives(BouquetService& entry, const std::unordered_set<std::string_view>& keys);

// The alternatives as the entry's record holds them.
std::vector<Service> alternative_records(const BouquetService& entry);

}  // namespace brenvik::document
