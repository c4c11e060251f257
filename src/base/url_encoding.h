#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik {

// Every byte but ASCII letters, digits and "_.-~/" as %XX (":" is %3A): how receivers want an
// address inside a reference or a request path.
std::string percent_encode(std::string_view text);
// %XX sequences back to bytes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// How a form writes a space: "%20", or "+" as the receivers' message commands are written.
enum class FormSpace { PERCENT, PLUS };

// application/x-www-form-urlencoded pairs: keys and values percent-encoded, "/" too.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields,
                        FormSpace space = FormSpace::PERCENT);

}  // namespace brenvik
