#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace brenvik {

// Values and the texts that stand for them (in files, paths, UI ids), as {value, text} rows; the
// first row wins in either direction. Any range of pairs serves: a constexpr TextTable for an
// enumeration, a vector of string pairs for a table of codes.
template <class Value, size_t N>
using TextTable = std::array<std::pair<Value, std::string_view>, N>;

// The text of the first row holding `value`; nothing when no row does.
template <class Table, class Value>
constexpr auto to_text(const Table& table, const Value& value)
    -> std::optional<typename Table::value_type::second_type> {
    for (const auto& row : table) {
        if (row.first == value) {
            return row.second;
        }
    }
    return std::nullopt;
}

// The value of the first row holding `text`; nothing when no row does.
template <class Table, class Text>
constexpr auto from_text(const Table& table, const Text& text)
    -> std::optional<typename Table::value_type::first_type> {
    for (const auto& row : table) {
        if (row.second == text) {
            return row.first;
        }
    }
    return std::nullopt;
}

}  // namespace brenvik
