#pragma once

#include <string>
#include <string_view>

#include "generator_random.h"

namespace brenvik::bench {

enum class NameKind { Tv, HdTv, Radio, Data };

// Channel names as real lists have them: several scripts, numbers, HD suffixes, and now and then
// the oddities receivers store (DVB emphasis codes, commas, quotes, doubled spaces).
std::string pick_name_words(Random& random);
std::string service_name(Random& random, NameKind kind);

std::string_view provider_name(Random& random);
std::string_view marker_caption(Random& random);
std::string_view url_slug(Random& random);

// Bouquet names of their own, in a fixed order (empty past the last) or at random.
std::string_view bouquet_name(std::size_t index);
std::string_view bouquet_name(Random& random);

}  // namespace brenvik::bench
