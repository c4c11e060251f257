#pragma once

#include <set>
#include <string>

#include "model/records.h"

namespace brenvik::document {

// The record a bouquet entry of its own shows (a stream, marker, space or alternatives entry),
// made from the entry alone; `blacklist` gives a stream's lock. Loading and pasting make them alike.
Service entry_record(const BouquetService& entry, const std::set<std::string>& blacklist);

// The text the parental-lock list holds for a record: a stream's reference, a service's reference
// made from its type and key; empty for anything else (markers, spaces, alternatives entries, a
// stream without a reference).
std::string lock_reference(const Service& record);

}  // namespace brenvik::document
