#pragma once

#include <string>
#include <string_view>

#include "model/records.h"

namespace brenvik::ui {

// The service id as the hints show it: "SID: 0x1CF (0463)"; an id that is not hexadecimal shows
// as it is ("SID: 0xZZ").
std::string sid_text(std::string_view ssid);

// The hint of a services row: name, type, service id and reference.
std::string short_hint(const Service& service);
// The hint of a fav row: for streams name, type and reference; for other services also the
// package and the transponder.
std::string detailed_hint(const Service& service);

}  // namespace brenvik::ui
